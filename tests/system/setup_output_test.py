#!/usr/bin/env python3
"""Runs the set-up scripts as on a fresh machine, with stand-ins for apt,
dpkg, Wine and CMake that talk on standard output as the real ones do, and
checks that standard output carries only what the script is for.

usage: setup_output_test.py SCRIPT TOOLS_DIR

Scripts:
  setup-debian   standard output stays empty; the set-up's progress is on
                 standard error
  run-benchmark  standard output is the report alone, byte for byte
"""

import os
import shutil
import subprocess
import sys
import tempfile

REPORT = b"the report\r\n--- ok ---\r\n"

# Each stand-in prints its line on standard output and succeeds, except
# dpkg-query, which finds no package installed, and dpkg, which lists no
# foreign architecture.
STAND_INS = {
    "dpkg-query": ("", 1),
    "dpkg": ("", 0),
    "sudo": None,  # runs its command
    "apt-get": ("(Reading database ... 5%", 0),
    "wineboot": ("wineboot: prefix created", 0),
    "wineserver": ("wineserver: done", 0),
    "cmake": ("-- Configuring done", 0),
}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def write_script(path, body):
    with open(path, "w") as script:
        script.write("#!/bin/sh\n" + body)
    os.chmod(path, 0o755)


def fresh_machine(root, tools):
    """A copy of the scripts, the stand-ins first on the path, no Wine prefix,
    and a built program that prints REPORT."""
    shutil.copytree(tools, os.path.join(root, "tools"))
    bin_dir = os.path.join(root, "bin")
    os.mkdir(bin_dir)
    for name, behaviour in STAND_INS.items():
        if behaviour is None:
            write_script(os.path.join(bin_dir, name), 'exec "$@"\n')
        else:
            line, code = behaviour
            write_script(os.path.join(bin_dir, name), "echo '%s'\nexit %d\n" % (line, code) if line else "exit %d\n" % code)
    program = os.path.join(root, "build", "linux", "hexbench")
    os.makedirs(program)
    write_script(os.path.join(program, "hexbench"), "printf '%s'\n" % REPORT.decode().replace("\r", "\\r").replace("\n", "\\n"))
    environment = dict(os.environ)
    environment["PATH"] = bin_dir + os.pathsep + environment.get("PATH", "/usr/bin:/bin")
    environment["HOME"] = root
    environment["WINEPREFIX"] = os.path.join(root, "wine")
    return environment


def check(script, tools, expected_output, expected_progress):
    with tempfile.TemporaryDirectory() as root:
        environment = fresh_machine(root, tools)
        completed = subprocess.run(
            [os.path.join(root, "tools", script)],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            env=environment,
            timeout=60,
        )
    if completed.returncode != 0:
        fail("%s exited %d: %r" % (script, completed.returncode, completed.stderr))
    if completed.stdout != expected_output:
        fail("%s wrote %r to standard output, expected %r" % (script, completed.stdout, expected_output))
    for name in expected_progress:
        line = STAND_INS[name][0].encode()
        if line not in completed.stderr:
            fail("%s: %s's output %r is not on standard error: %r" % (script, name, line, completed.stderr))


SCRIPTS = {
    "setup-debian": (b"", ["apt-get", "wineboot", "wineserver"]),
    "run-benchmark": (REPORT, ["apt-get", "wineboot", "cmake"]),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in SCRIPTS:
        print(__doc__, file=sys.stderr)
        return 2
    expected_output, expected_progress = SCRIPTS[sys.argv[1]]
    check(sys.argv[1], sys.argv[2], expected_output, expected_progress)
    return 0


if __name__ == "__main__":
    sys.exit(main())
