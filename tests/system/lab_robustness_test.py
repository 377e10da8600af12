#!/usr/bin/env python3
"""hexlab used carelessly or on purpose wrongly: the user's files survive a
failed or interrupted run, lost output is reported, no figure or file says
more than the run found, and compare and merge hold up against hostile
result files.

usage: lab_robustness_test.py SCENARIO COMMAND...   (the program, after any emulator)
"""

import copy
import csv
import ctypes
import json
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from processes import processes_in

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
    check(not any("\u00b1" in line for line in rows), f"an interval from one sample: {rows}")
    check(max(len(line) for line in rows) < 200, "a row runs over the long text")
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


def stop_in_terminal(command, folder, signal_number, ignored=False, extra=()):
    """Runs with standard error on a terminal, sends the signal once the first
    round is shown, and gives (exit code, what the terminal showed, stdout).
    An ignored signal goes to the whole process group, as a terminal sends
    Ctrl-C: the launches get it too."""
    primary, secondary = os.openpty()
    with tempfile.TemporaryFile() as output:

        def prepare():
            if ignored:
                signal.signal(signal_number, signal.SIG_IGN)

        process = subprocess.Popen(command + LONG + list(extra) + ["--csv", "keep.csv", "--json", "new.json"],
                                   cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=output, stderr=secondary, preexec_fn=prepare,
                                   start_new_session=ignored)
        os.close(secondary)
        shown = b""
        deadline = time.monotonic() + TIMEOUT
        sent = False
        while time.monotonic() < deadline:
            if not sent and re.search(rb"(round|launch) 1 of", shown):
                if ignored:
                    os.killpg(process.pid, signal_number)
                else:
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
    return processes_in(folder, lambda arguments: b"--launch-hand-back" in arguments)


def interrupted(command, folder):
    """Ctrl-C or SIGTERM in the middle: the progress line is ended, the run says
    so, the user's files are as they were and the new ones are gone. A signal
    ignored from the start stays ignored."""
    # Windows knows Ctrl-C, which Wine makes of SIGINT, and no other signal to
    # handle. On Linux, every signal whose default is to end the process.
    others = [signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM]
    stops = [(signal.SIGINT, 130, ())]
    if not windows(command):
        stops += [(other, 128 + other, ()) for other in others]
        # The check of the placed copies holds a time limit on SIGALRM: a
        # user's SIGALRM still ends the run.
        stops.append((signal.SIGALRM, 128 + signal.SIGALRM, ("--placements", "--launches", "1")))
    for signal_number, code, extra in stops:
        name = signal.Signals(signal_number).name + "".join(" " + part for part in extra)
        precious_file(folder)
        exit_code, shown, stdout = stop_in_terminal(command, folder, signal_number, extra=extra)
        check(exit_code == code, f"{name}: exit code {exit_code}: {shown!r}")
        lines = shown.replace("\r", "").split("\n")
        said = [line for line in lines if "interrupted" in line]
        check(len(said) == 1 and said[0].startswith("hexlab: ") and "no result file" in said[0],
              f"{name}: {shown!r}")
        check("round" not in said[0], f"{name}: the progress line was not ended: {shown!r}")
        check(stdout == b"", f"{name}: a table was written")
        check(launches_left(folder) == [], f"{name}: launches left running: {launches_left(folder)}")
        check_unchanged(folder)

    # Ignored by whoever started hexlab (nohup), a signal stays ignored: the run ends as usual.
    if windows(command):
        return
    for ignored in (signal.SIGINT, signal.SIGHUP):
        name = signal.Signals(ignored).name
        for entry in os.listdir(folder):
            os.remove(os.path.join(folder, entry))
        precious_file(folder)
        exit_code, shown, stdout = stop_in_terminal(command, folder, ignored, ignored=True)
        check(exit_code == 0, f"ignored {name}: exit code {exit_code}: {shown!r}")
        check(b"contestant" in stdout, f"ignored {name}: no table")
        check(read(os.path.join(folder, "keep.csv")).startswith(b"# hexlab"), f"ignored {name}: keep.csv not written")
        check(sorted(os.listdir(folder)) == ["keep.csv", "new.json"], f"ignored {name}: files {os.listdir(folder)}")


# Result files for compare and merge: a real run's JSON, with the samples of
# chosen cells replaced, so that every key a reader may want is there.
BASE_TEXTS = ["ABCDEF01", "9"]
BASE_ROUTINES = ["v_htodw", "p_htodw"]


def base_document(command, folder):
    arguments = QUICK + ["--only", ",".join(BASE_ROUTINES), "--no-default-texts", "--json", "base.json"]
    for text in BASE_TEXTS:
        arguments += ["--text", text]
    result = run(command, arguments, folder)
    check(result.returncode == 0, f"base run: exit code {result.returncode}: {result.stderr!r}")
    path = os.path.join(folder, "base.json")
    with open(path) as file:
        document = json.load(file)
    os.remove(path)
    document["header"]["calibration"].update({"ticks_per_cycle": 1.0, "usable": True})
    # The fixtures set every cell's samples: a quiet machine's, whatever
    # the few rounds of this run said of it.
    document["header"]["busy"]["machine_busy"] = False
    return document


def entry_of(document, routine, text):
    return next(entry for entry in document["results"] if entry["routine"] == routine and entry["text"] == text)


def summary_of(samples):
    ordered = sorted(samples)
    middle = ordered[len(ordered) // 2] if len(ordered) % 2 else (ordered[len(ordered) // 2 - 1] +
                                                                   ordered[len(ordered) // 2]) / 2
    return {"estimate": middle, "ci_low": ordered[0], "ci_high": ordered[-1], "ci_exact": False, "median": middle,
            "min": ordered[0], "max": ordered[-1], "err_percent": 0.0, "unstable": False}


def figure_of(launch_figures):
    """The mean of the launches' figures with its t interval (95 %, one
    degree of freedom for two launches), as a run gives it."""
    count = len(launch_figures)
    mean = sum(launch_figures) / count
    if count < 2:
        return dict(summary_of(launch_figures), estimate=mean, standard_error=0.0, degrees_of_freedom=0)
    spread = (sum((figure - mean) ** 2 for figure in launch_figures) / (count - 1)) ** 0.5
    error = spread / count ** 0.5
    t = {2: 12.706, 3: 4.303}.get(count, 2.776)
    return dict(summary_of(launch_figures), estimate=mean, ci_low=mean - t * error, ci_high=mean + t * error,
                standard_error=error, degrees_of_freedom=count - 1)


def set_samples(document, routine, text, samples, kept=True):
    """The cell's samples in ticks per call (here also cycles: one tick a cycle),
    the first half of them from one launch and the rest from a second, so
    that a reader that judges over launches has two."""
    entry = entry_of(document, routine, text)
    calls = entry["calls"]
    document["header"]["launches"] = 2
    entry["launch"] = [0] * (len(samples) // 2) + [1] * (len(samples) - len(samples) // 2)
    entry["net_ticks_per_call"] = list(samples)
    entry["raw_ticks"] = [int(round(sample * calls)) + 100 for sample in samples]
    entry["kept"] = [kept] * len(samples)
    entry["outliers"] = 0
    entry["few_quiet_rounds"] = False
    entry["check"] = "ok"
    entry["value"] = entry["expected"]
    # The figures a run prints: each launch's median, their mean with its
    # interval; none where no sample was kept.
    halves = [samples[:len(samples) // 2], samples[len(samples) // 2:]]
    figures = [summary_of(half)["median"] if half else None for half in halves]
    entry["launches"] = {"cycles_per_call": figures, "counted": sum(1 for figure in figures if figure is not None)}
    for unit in ("ticks_per_call", "cycles_per_call"):
        entry[unit] = figure_of([figure for figure in figures if figure is not None])
        if not kept:
            entry.pop(unit)
    return entry


def make_wrong(document, routine, text):
    entry = entry_of(document, routine, text)
    entry.update({"check": "wrong", "value": entry["expected"] + 1, "raw_ticks": [], "net_ticks_per_call": [],
                  "kept": []})
    for unit in ("ticks_per_call", "cycles_per_call"):
        entry.pop(unit, None)


def steady(document, value=10.0, count=40):
    """Every cell with count samples close to value."""
    for routine in BASE_ROUTINES:
        for text in BASE_TEXTS:
            set_samples(document, routine, text, [value + 0.001 * (index % 7) for index in range(count)])
    return document


def write_json(folder, name, document):
    with open(os.path.join(folder, name), "w") as file:
        json.dump(document, file)
    return name


def error_of(result, prefix):
    lines = result.stderr.decode("latin-1").splitlines()
    check(len(lines) == 1 and lines[0].startswith(prefix), f"not one error line: {lines}")
    return lines[0]


def first_line(result):
    return result.stdout.decode("latin-1").split("\r\n")[0]


def gate(command, folder):
    """compare as a gate: a routine that turned WRONG or went missing fails
    it, "more than P %" is the rule, a change of nearly nothing is not a huge
    percentage, too few samples are no verdict, and a comparison that cannot
    be written is not a pass."""
    base = steady(base_document(command, folder))
    old = write_json(folder, "old.json", base)

    def compared(new_document, *options):
        new = write_json(folder, "new.json", new_document)
        return run(command, ["compare", old, new] + list(options), folder)

    # (what the new file holds, what the first line must name)
    broken = []
    wrong = copy.deepcopy(base)
    make_wrong(wrong, "v_htodw", "ABCDEF01")
    broken.append(("WRONG now", wrong, "WRONG"))
    missing = copy.deepcopy(base)
    missing["results"] = [entry for entry in missing["results"] if entry["routine"] != "v_htodw"]
    broken.append(("missing now", missing, "missing"))
    left_out = copy.deepcopy(base)
    set_samples(left_out, "v_htodw", "ABCDEF01", [10.0] * 40, kept=False)
    broken.append(("every sample left out", left_out, "no kept sample"))
    for name, document, said in broken:
        result = compared(document, "--fail-above", "2")
        check(result.returncode == 1, f"{name}: exit code {result.returncode}: {result.stdout[:300]!r}")
        line = first_line(result)
        check("v_htodw" in line and said in line, f"{name}: first line {line!r}")
        # Without a gate asked for, the comparison says so all the same.
        result = compared(document)
        check(result.returncode == 0 and first_line(result) == line, f"{name} without --fail-above: {result.stdout!r}")

    # More than P % fails the gate; exactly P % does not. (A change this
    # large is clear from one launch of each.)
    slower = steady(copy.deepcopy(base), 12.0)
    for routine in BASE_ROUTINES:
        for text in BASE_TEXTS:
            set_samples(slower, routine, text, [12.0] * 40)
            set_samples(base, routine, text, [10.0] * 40)
    old = write_json(folder, "old.json", base)
    for threshold, code in (("20", 0), ("19.9", 1)):
        result = compared(slower, "--fail-above", threshold)
        check(result.returncode == code, f"+20 % against --fail-above {threshold}: exit {result.returncode}")

    # On a figure near nothing, 0.00 -> 0.03 cycles is no +469 %.
    near_zero = copy.deepcopy(base)
    tiny = copy.deepcopy(base)
    for routine in BASE_ROUTINES:
        set_samples(near_zero, routine, "9", [0.005 + 0.0001 * (index % 5) for index in range(40)])
        set_samples(tiny, routine, "9", [0.03 + 0.0001 * (index % 5) for index in range(40)])
    old = write_json(folder, "old.json", near_zero)
    result = compared(tiny, "--fail-above", "50")
    check(result.returncode == 0, f"near zero: exit code {result.returncode}: {result.stdout!r}")
    percentages = [float(found) for found in re.findall(r"([+-][0-9.]+)%", result.stdout.decode("latin-1"))]
    check(all(abs(found) < 100 for found in percentages), f"near zero: changes of {percentages} %")

    # One or two samples cannot tell 4 times slower from the same.
    few = copy.deepcopy(near_zero)
    for routine in BASE_ROUTINES:
        for text in BASE_TEXTS:
            set_samples(few, routine, text, [40.0, 50.0][:1 + (routine == "p_htodw")])
    old = write_json(folder, "old.json", base)
    result = compared(few, "--fail-above", "2")
    rows = [line for line in result.stdout.decode("latin-1").split("\r\n") if line.startswith(tuple(BASE_ROUTINES))]
    check(rows and all("cannot judge" in line for line in rows), f"few samples: rows {rows}")
    check(not any(" same" in line for line in rows), f"few samples called the same: {rows}")
    check(result.returncode == 3, f"few samples: exit code {result.returncode}")

    # Output that cannot be written is a failure, not a pass.
    full = subprocess.run(command + ["compare", old, old], cwd=folder, stdout=open("/dev/full", "wb"),
                          stderr=subprocess.PIPE, timeout=TIMEOUT)
    check(full.returncode == 1, f"compare >/dev/full: exit code {full.returncode}")
    check("standard output" in error_of(full, "hexlab compare: "), f"compare >/dev/full: {full.stderr!r}")
    for arguments in (["compare", old, old], ["merge", old]):
        closed = subprocess.run(command + arguments, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=lambda: os.close(1), timeout=TIMEOUT)
        check(closed.returncode == 1, f"{arguments[0]} >&-: exit code {closed.returncode}")
        check("standard output" in error_of(closed, f"hexlab {arguments[0]}: "), f"{arguments[0]} >&-")


def hostile_inputs(command, folder):
    """Files compare and merge must refuse with one line and code 2, at once:
    duplicate entries, foreign schema versions, renamed fields, absurd
    figures, a folder, an endless device."""
    base = steady(base_document(command, folder))
    good = write_json(folder, "good.json", base)
    cases = []
    duplicate = copy.deepcopy(base)
    duplicate["results"].append(copy.deepcopy(entry_of(duplicate, "v_htodw", "ABCDEF01")))
    cases.append(("duplicate", duplicate, "duplicate"))
    for version in (99, "2", None):
        versioned = copy.deepcopy(base)
        versioned["schema_version"] = version
        cases.append((f"schema_version {version!r}", versioned, "schema"))
    renamed = copy.deepcopy(base)
    for entry in renamed["results"]:
        entry["cycles_per_kall"] = entry.pop("cycles_per_call")
    cases.append(("renamed field", renamed, ""))
    for value in (1.7e308, -1e300):
        absurd = copy.deepcopy(base)
        entry = entry_of(absurd, "v_htodw", "ABCDEF01")
        entry["cycles_per_call"]["median"] = entry["cycles_per_call"]["estimate"] = value
        entry["net_ticks_per_call"][0] = value
        cases.append((f"a figure of {value}", absurd, ""))
    os.mkdir(os.path.join(folder, "folder.json"))
    cases.append(("a folder", None, "folder.json"))
    if not windows(command):
        cases.append(("/dev/zero", None, "/dev/zero"))
    for name, document, said in cases:
        path = write_json(folder, "bad.json", document) if document is not None else \
            ("folder.json" if name == "a folder" else name)
        for arguments, prefix in (([good, path], "compare"), ([path, good], "compare"),
                                  ([good, path, "--svg", "m.svg", "--csv", "m.csv"], "merge")):
            started = time.monotonic()
            result = run(command, [prefix] + arguments, folder)
            took = time.monotonic() - started
            check(result.returncode == 2, f"{prefix} of {name}: exit code {result.returncode}: {result.stderr!r}")
            line = error_of(result, f"hexlab {prefix}: ")
            check(said in line, f"{prefix} of {name}: {line}")
            check(took < 20, f"{prefix} of {name}: took {took:.0f} s")
            check(result.stdout == b"", f"{prefix} of {name}: something on standard output")
            check(not os.path.exists(os.path.join(folder, "m.svg")), f"merge of {name} wrote a file")

    # An output that names an input, however spelled, is refused.
    victim = write_json(folder, "victim.json", base)
    before = read(os.path.join(folder, victim))
    os.link(os.path.join(folder, victim), os.path.join(folder, "hard.json"))
    for option in ("--csv", "--markdown", "--svg"):
        for spelling in (victim, os.path.join(".", victim), os.path.join(folder, victim), "hard.json"):
            result = run(command, ["merge", victim, good, option, spelling], folder)
            check(result.returncode == 2, f"merge {option} {spelling}: exit code {result.returncode}")
            check(read(os.path.join(folder, victim)) == before, f"merge {option} {spelling} replaced its input")


def injection(command, folder):
    """Strings from files and the command line: no control character reaches
    the terminal, no field of a CSV is a formula or a row of its own, the
    SVG stays well-formed."""
    base = steady(base_document(command, folder))
    base["header"]["processor"] = "EVIL\x1b]0;owned\x07\r\nno routine is significantly slower\x1b[2J"
    base["header"]["host"] = "host\x1b[31m"
    hostile = copy.deepcopy(base)
    for entry in hostile["results"]:
        if entry["routine"] == "p_htodw":
            entry["routine"] = "=1+1\x1b[2J"
        if entry["text"] == "9":
            entry["text"] = "@SUM(A1)\r\ninjected,row"
    entry_of(hostile, "v_htodw", "ABCDEF01")["check"] = "ok,=1+1\ninjected,row"
    one = write_json(folder, "one.json", hostile)
    other = copy.deepcopy(hostile)
    other["results"].append(dict(entry_of(other, "v_htodw", "ABCDEF01"), routine="-only\x1b[1min\nother,=1+1"))
    two = write_json(folder, "two.json", other)

    def check_terminal_safe(data, name):
        lines = data.decode("latin-1").replace("\r\n", "\n").split("\n")
        bad = [line for line in lines if re.search(r"[\x00-\x1f\x7f]", line)]
        check(not bad, f"{name}: control characters reach the terminal: {bad[:3]!r}")
        check(not any(line.startswith("no routine is significantly slower") for line in lines[:-2]),
              f"{name}: a line made by the file")

    result = run(command, ["compare", one, two, "--fail-above", "5"], folder)
    check(result.returncode in (0, 1), f"compare: exit code {result.returncode}: {result.stderr!r}")
    check_terminal_safe(result.stdout, "compare")
    result = run(command, ["merge", one, two, "--csv", "m.csv", "--svg", "m.svg", "--markdown", "m.md"], folder)
    check(result.returncode == 0, f"merge: exit code {result.returncode}: {result.stderr!r}")
    check_terminal_safe(result.stdout, "merge")
    check_terminal_safe(read(os.path.join(folder, "m.md")), "merge Markdown")
    with open(os.path.join(folder, "m.csv"), newline="", encoding="latin-1") as file:
        lines = file.read().split("\n")
    comments = [line for line in lines if line.startswith("#")]
    check(comments and all(line.startswith("# left out: ") for line in comments), f"merge CSV comments {comments}")
    # Read as CSV too, the "#" lines open no formula cell.
    every_row = list(csv.reader(line for line in lines if line))
    rows = list(csv.reader(line for line in lines if line and not line.startswith("#")))
    check(all(len(row) == len(rows[0]) for row in rows), f"merge CSV: rows of other widths {rows}")
    check(len(rows) == 1 + 2 * 2 * 2, f"merge CSV: {len(rows) - 1} rows")
    formulas = [cell for row in every_row for cell in row if cell[:1] in ("=", "+", "-", "@", "\t", "\r")]
    check(not formulas, f"merge CSV: formulas {formulas}")
    svg = read(os.path.join(folder, "m.svg"))
    ElementTree.fromstring(svg)
    check(not re.search(rb"[\x00-\x08\x0b\x0c\x0e-\x1f]", svg), "merge SVG holds control characters")

    # The run's own CSV: a text that starts with a formula, or holds a quote.
    texts = ["=1+1", "+2", "-3", "@A1", 'a"b\'c']
    arguments = QUICK + ["--only", "v_htodw", "--no-default-texts", "--csv", "run.csv"]
    for text in texts:
        arguments += ["--text", text]
    result = run(command, arguments, folder)
    check(result.returncode == 0, f"run: exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "run.csv"), newline="", encoding="latin-1") as file:
        rows = list(csv.DictReader(line for line in file if not line.startswith("#")))
    shown = {row["text"] for row in rows if row["routine"] == "v_htodw"}
    check(shown == {"'=1+1", "'+2", "'-3", "'@A1", 'a\\"b\'c'}, f"run CSV texts {sorted(shown)}")


def result_files(command, folder):
    """A result file that fails while being written fails the run and replaces
    nothing; a file is replaced by a rename, never removed first; a run that
    can only fail says so before it measures."""
    precious_file(folder, "keep.json")
    result = run(command, QUICK + ["--csv", "/dev/full", "--json", "keep.json"], folder)
    check(result.returncode == 1, f"--csv /dev/full: exit code {result.returncode}")
    check("/dev/full" in error_line(result), f"--csv /dev/full: {result.stderr!r}")
    check_unchanged(folder, ("keep.json",))

    # Watched: the old file is replaced in one rename, never deleted first.
    if sys.platform.startswith("linux"):
        libc = ctypes.CDLL(None, use_errno=True)
        watch = libc.inotify_init1(os.O_NONBLOCK)
        in_delete, in_moved_to = 0x200, 0x80
        libc.inotify_add_watch(watch, folder.encode(), in_delete | in_moved_to)
        result = run(command, QUICK + ["--json", "keep.json"], folder)
        check(result.returncode == 0, f"--json keep.json: exit code {result.returncode}")
        events = []
        try:
            data = os.read(watch, 65536)
        except BlockingIOError:
            data = b""
        os.close(watch)
        while data:
            mask, length = int.from_bytes(data[4:8], "little"), int.from_bytes(data[12:16], "little")
            events.append((mask, data[16:16 + length].rstrip(b"\0")))
            data = data[16 + length:]
        check((in_delete, b"keep.json") not in events, f"keep.json was deleted before the rename: {events}")
        check((in_moved_to, b"keep.json") in events, f"keep.json was not renamed into place: {events}")

    # Copies are made of contestants only.
    result = run(command, QUICK + ["--placements", "--only", "cpp_loop,cpp_from_chars"], folder)
    check(result.returncode == 2, f"--placements of baselines only: exit code {result.returncode}")
    check("--placements" in error_line(result) and result.stdout == b"", "--placements of baselines only")

    # Names that mean a device (Windows) fail before the measurement, or work.
    if windows(command):
        for name in ("CON", "LPT1.txt", "lpt2"):
            result = run(command, QUICK + ["--csv", name], folder)
            check(result.returncode in (0, 1), f"--csv {name}: exit code {result.returncode}")
            if result.returncode == 1:
                check(result.stdout == b"", f"--csv {name}: refused only after the measurement")
                check(name in error_line(result), f"--csv {name}: {result.stderr!r}")


def fifo(command, folder):
    """A pipe with no reader: the run waits for one, and Ctrl-C still ends it."""
    os.mkfifo(os.path.join(folder, "pipe.csv"))
    process = subprocess.Popen(command + QUICK + ["--csv", "pipe.csv"], cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    time.sleep(2)
    process.send_signal(signal.SIGINT)
    try:
        stdout, stderr = process.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        check(False, "a pipe with no reader: Ctrl-C did not end the run")
    check(process.returncode == 130, f"a pipe with no reader: exit code {process.returncode}")
    check(b"interrupted" in stderr, f"a pipe with no reader: {stderr!r}")


def memory(command, folder):
    """Out of memory: one line, code 1, no staged file left."""
    import resource
    precious_file(folder)

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (64 << 20, 64 << 20))

    # Google Benchmark's JSON of 440 000 samples takes about 300 MB.
    result = subprocess.run(command + ["--samples", "4000", "--warmup", "0", "--calls", "20", "--csv", "keep.csv",
                                       "--gbench-json", "new.json"], cwd=folder, capture_output=True,
                            timeout=TIMEOUT, preexec_fn=limited)
    check(result.returncode == 1, f"exit code {result.returncode}: {result.stderr[-300:]!r}")
    check("memory" in error_line(result), f"{result.stderr!r}")
    check_unchanged(folder)


def non_ascii_text(command, folder):
    """A --text beyond ASCII is timed as its UTF-8 bytes, as on Linux, or
    refused with one line and code 2 that points to --text-bytes: never timed
    as other bytes (under Wine the C runtime gave "Ä" as C4 and "漢" as "?")."""
    environment = dict(os.environ, LANG="C.UTF-8")
    for text in ["Ä", "漢", "aéb"]:
        result = run(command, ["--launches", "1", "--samples", "2", "--calls", "5", "--only", "v_htodw",
                               "--no-default-texts", "--text", text, "--json", "-"], folder, env=environment)
        expected = "".join(f"\\x{byte:02X}" if byte >= 0x80 else chr(byte) for byte in text.encode())
        if result.returncode == 0:
            texts = [entry["text"] for entry in json.loads(result.stdout)["results"]]
            check(texts == [expected], f"{text!r} timed as {texts}, not as its UTF-8 bytes {expected}")
        else:
            lines = result.stderr.decode("latin-1").splitlines()
            check(result.returncode == 2 and len(lines) == 1 and "--text-bytes" in lines[0],
                  f"{text!r}: exit code {result.returncode}: {lines}")
            check(windows(command), f"{text!r} refused on Linux: {lines}")


SCENARIOS = {
    "non-ascii-text": non_ascii_text,
    "failed-run": failed_run,
    "same-file": same_file,
    "closed-streams": closed_streams,
    "processor": processor,
    "few-samples": few_samples,
    "interrupted": interrupted,
    "gate": gate,
    "hostile-inputs": hostile_inputs,
    "injection": injection,
    "result-files": result_files,
    "fifo": fifo,
    "memory": memory,
}


def main():
    scenario, command = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        SCENARIOS[scenario](command, folder)
    print("ok")


if __name__ == "__main__":
    main()
