"""The processes a test's run may have left behind, found through /proc."""

import os


def processes_in(folder, matches):
    """Process ids of the processes working in the folder whose command line
    (its arguments as bytes) `matches` says yes to."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                arguments = file.read().split(b"\0")
            working = os.readlink(f"/proc/{entry}/cwd")
        except OSError:
            continue
        if matches(arguments) and os.path.realpath(working) == os.path.realpath(folder):
            found.append(int(entry))
    return found
