#!/usr/bin/env python3
"""hexlab used carelessly or on purpose wrongly: the user's files survive a
failed or interrupted run, lost output is reported, and no figure or file
says more than the run found.

usage: lab_robustness_test.py SCENARIO COMMAND...   (the program, after any emulator)
"""

import csv
import json
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 120
PRECIOUS = b"precious\n"
QUICK = ["--samples", "2", "--warmup", "0", "--calls", "20"]
# Long enough to be stopped in the middle, short enough to finish when the
# stop is ignored.
LONG = ["--samples", "40", "--calls", "20000"]


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def windows(command):
    return command[-1].endswith(".exe")


def run(command, arguments, folder, **options):
    return subprocess.run(command + arguments, cwd=folder, capture_output=True, timeout=TIMEOUT, **options)


def precious_file(folder, name="keep.csv"):
    path = os.path.join(folder, name)
    with open(path, "wb") as file:
        file.write(PRECIOUS)
    return path


def read(path):
    with open(path, "rb") as file:
        return file.read()


def error_line(result):
    lines = result.stderr.decode("latin-1").splitlines()
    check(len(lines) == 1 and lines[0].startswith("hexlab: "), f"not one error line: {lines}")
    return lines[0]


def check_unchanged(folder, names=("keep.csv",)):
    check(sorted(os.listdir(folder)) == sorted(names), f"files left behind: {sorted(os.listdir(folder))}")
    for name in names:
        check(read(os.path.join(folder, name)) == PRECIOUS, f"{name} changed: {read(os.path.join(folder, name))!r}")


def failed_run(command, folder):
    """A result file that cannot be written: the other one keeps its content."""
    precious_file(folder)
    result = run(command, QUICK + ["--csv", "keep.csv", "--json", os.path.join("missing", "x.json")], folder)
    check(result.returncode == 1, f"exit code {result.returncode}")
    check("missing" in error_line(result), "the error does not name the path")
    check_unchanged(folder)


def same_file(command, folder):
    """Two options naming one file, however spelled: refused, nothing written."""
    precious_file(folder)
    os.mkdir(os.path.join(folder, "sub"))
    spellings = [
        ("keep.csv", "keep.csv"),
        ("keep.csv", os.path.join(".", "keep.csv")),
        (os.path.join("sub", "..", "keep.csv"), "keep.csv"),
        ("new.json", os.path.join(folder, "new.json")),  # a file that does not exist yet
    ]
    os.symlink("keep.csv", os.path.join(folder, "link.csv"))
    os.link(os.path.join(folder, "keep.csv"), os.path.join(folder, "hard.csv"))
    spellings += [("link.csv", "keep.csv"), ("hard.csv", "keep.csv")]
    for first, second in spellings:
        result = run(command, QUICK + ["--json", first, "--csv", second], folder)
        check(result.returncode == 2, f"{first} and {second}: exit code {result.returncode}")
        line = error_line(result)
        check(first in line or second in line, f"{first} and {second}: the error names neither: {line}")
        check(result.stdout == b"", f"{first} and {second}: a table was written")
    check(set(os.listdir(folder)) == {"keep.csv", "sub", "link.csv", "hard.csv"},
          f"files left behind: {os.listdir(folder)}")
    check(read(os.path.join(folder, "keep.csv")) == PRECIOUS, "keep.csv changed")


def closed_streams(command, folder):
    """Closed or full standard streams: no table or error line in a result file,
    and lost output is an error."""
    cases = [
        # (what is closed or full, the descriptor, exit code expected)
        ("closed output", 1, 1),
        ("closed error", 2, 1),
        ("full output", "full", 1),
    ]
    for name, stream, code in cases:
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))
        precious_file(folder)
        arguments = QUICK + ["--csv", "keep.csv", "--json", "new.json"]
        if stream == 2:  # and fails: its error line must not land in a file
            arguments[-1] = os.path.join("missing", "x.json")
        options = {}
        if stream == "full":
            options["stdout"] = open("/dev/full", "wb")
        else:
            options["preexec_fn"] = lambda descriptor=stream: os.close(descriptor)
            options["stdout"] = subprocess.PIPE
        result = subprocess.run(command + arguments, cwd=folder, stderr=subprocess.PIPE, timeout=TIMEOUT,
                                **options)
        check(result.returncode == code, f"{name}: exit code {result.returncode}")
        if stream != 2:
            check("standard output" in error_line(result), f"{name}: {result.stderr!r}")
        check_unchanged(folder)


def processor(command, folder):
    """--cpu naming a processor this process may not run on is refused; without
    --cpu the lowest allowed processor is taken."""
    allowed = sorted(os.sched_getaffinity(0))
    outside = max(allowed) + 1
    result = run(command, QUICK + ["--cpu", str(outside)], folder)
    check(result.returncode == 2, f"--cpu {outside}: exit code {result.returncode}")
    line = error_line(result)
    check(str(outside) in line and "allowed" in line and str(allowed[0]) in line, line)
    check(result.stdout == b"", "--cpu outside: a table was written")

    if len(allowed) > 1:
        last = allowed[-1]
        result = run(command, QUICK + ["--no-default-texts", "--text", "1"], folder,
                     preexec_fn=lambda: os.sched_setaffinity(0, {last}))
        check(result.returncode == 0, f"confined to {last}: exit code {result.returncode}")
        check(re.search(rf"confined to: +processor {last}\r\n".encode(), result.stdout) is not None,
              f"not on the allowed processor: {result.stdout[:600]!r}")


def few_samples(command, folder):
    """One sample has no spread: n/a, and null in JSON. A long text is shortened
    in the table and whole in the result files."""
    long_text = "0123456789abcdef" * 50
    result = run(command, ["--samples", "1", "--warmup", "0", "--calls", "20", "--text", long_text, "--json",
                           "run.json", "--csv", "run.csv"], folder)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
    table = result.stdout.decode("latin-1").split("\r\n")
    calibration = [line for line in table if line.startswith("calibration:")]
    check(calibration and "err n/a" in calibration[0], f"calibration line {calibration}")
    rows = [line for line in table if line.split()[1:2] == ["cpp_loop"]]
    check(len(rows) == 10 and all("n/a" in line.split() for line in rows), f"err% column: {rows}")
    check(max(len(line) for line in table) < 200, "a table line runs over the long text")
    check(any(f"({len(long_text)} bytes)" in line for line in rows), "the long text's length is not shown")

    with open(os.path.join(folder, "run.json")) as file:
        document = json.load(file)
    check(document["header"]["calibration"]["err_percent"] is None, "JSON calibration err_percent")
    for entry in document["results"]:
        for unit in ("ticks_per_call", "cycles_per_call"):
            if unit in entry:
                check(entry[unit]["err_percent"] is None, f"JSON {entry['routine']} {unit} err_percent")
    check(any(text["text"] == long_text for text in document["texts"]), "JSON lacks the whole long text")
    with open(os.path.join(folder, "run.csv"), newline="") as file:
        rows = list(csv.DictReader(line for line in file if not line.startswith("#")))
    check(any(row["text"] == long_text for row in rows), "CSV lacks the whole long text")


def stop_in_terminal(command, folder, signal_number, ignored=False):
    """Runs with standard error on a terminal, sends the signal once the first
    round is shown, and gives (exit code, what the terminal showed, stdout)."""
    primary, secondary = os.openpty()
    with tempfile.TemporaryFile() as output:

        def prepare():
            if ignored:
                signal.signal(signal_number, signal.SIG_IGN)

        process = subprocess.Popen(command + LONG + ["--csv", "keep.csv", "--json", "new.json"], cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=secondary, preexec_fn=prepare)
        os.close(secondary)
        shown = b""
        deadline = time.monotonic() + TIMEOUT
        sent = False
        while time.monotonic() < deadline:
            if not sent and re.search(rb"(round|launch) 1 of", shown):
                process.send_signal(signal_number)
                sent = True
            ready, _, _ = select.select([primary], [], [], 0.1)
            if not ready:
                if process.poll() is not None and sent:
                    break
                continue
            try:
                chunk = os.read(primary, 4096)
            except OSError:  # the terminal's other side is closed
                break
            if not chunk:
                break
            shown += chunk
        os.close(primary)
        code = process.wait(timeout=TIMEOUT)
        check(sent, f"no progress shown: {shown!r}")
        output.seek(0)
        # Without the cursor controls that Wine's console adds.
        return code, re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", shown.decode("latin-1")), output.read()


def launches_left(folder):
    """Launches of hexlab still running in the folder: none may outlive their run."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                arguments = file.read().split(b"\0")
            working = os.readlink(f"/proc/{entry}/cwd")
        except OSError:
            continue
        if b"--launch-hand-back" in arguments and os.path.realpath(working) == os.path.realpath(folder):
            found.append(int(entry))
    return found


def interrupted(command, folder):
    """Ctrl-C or SIGTERM in the middle: the progress line is ended, the run says
    so, the user's files are as they were and the new ones are gone. A signal
    ignored from the start stays ignored."""
    # Windows knows Ctrl-C, which Wine makes of SIGINT, and no SIGTERM to handle.
    stops = [(signal.SIGINT, 130)] + ([] if windows(command) else [(signal.SIGTERM, 128 + signal.SIGTERM)])
    for signal_number, code in stops:
        name = signal.Signals(signal_number).name
        precious_file(folder)
        exit_code, shown, stdout = stop_in_terminal(command, folder, signal_number)
        check(exit_code == code, f"{name}: exit code {exit_code}: {shown!r}")
        lines = shown.replace("\r", "").split("\n")
        said = [line for line in lines if "interrupted" in line]
        check(len(said) == 1 and said[0].startswith("hexlab: ") and "no result file" in said[0],
              f"{name}: {shown!r}")
        check("round" not in said[0], f"{name}: the progress line was not ended: {shown!r}")
        check(stdout == b"", f"{name}: a table was written")
        check(launches_left(folder) == [], f"{name}: launches left running: {launches_left(folder)}")
        check_unchanged(folder)

    # Ignored by whoever started hexlab, a SIGINT stays ignored: the run ends as usual.
    if windows(command):
        return
    precious_file(folder)
    exit_code, shown, stdout = stop_in_terminal(command, folder, signal.SIGINT, ignored=True)
    check(exit_code == 0, f"ignored SIGINT: exit code {exit_code}: {shown!r}")
    check(b"contestant" in stdout, "ignored SIGINT: no table")
    check(read(os.path.join(folder, "keep.csv")).startswith(b"# hexlab"), "ignored SIGINT: keep.csv not written")
    check(sorted(os.listdir(folder)) == ["keep.csv", "new.json"], f"ignored SIGINT: files {os.listdir(folder)}")


SCENARIOS = {
    "failed-run": failed_run,
    "same-file": same_file,
    "closed-streams": closed_streams,
    "processor": processor,
    "few-samples": few_samples,
    "interrupted": interrupted,
}


def main():
    scenario, command = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        SCENARIOS[scenario](command, folder)
    print("ok")


if __name__ == "__main__":
    main()
