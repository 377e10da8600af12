#!/usr/bin/python3
"""Measures what hexlab compare answers on this machine: the goals of its
issue, each figure with the load it was taken under.

    tools/compare_benchmark.py [--pairs N] [--work DIR] [--series single,pooled,pooled-load] [--pooled-runs K]
        [--load-pairs N] [--recorded] [--quiet-host]

It builds, in a scratch copy of the working tree (never committed), the lab
as it is and with mrvhtodw1 slowed by six and by one `imul eax, eax, 1`
before its ret; then runs default runs of each, idle(ish) and under a busy
loop on every processor that it starts and ends by process id, and compares
them with --fail-above 5, plainly and with --relative-to mrvhtodw3. With
the pooled series, each pair is K runs of each build taken in turn (old,
new, old, new, ...) and compared with --old ... --new ..., their launches
pooled. The machine may be shared: the load (uptime) is recorded beside
every run. With --recorded, the result files already in DIR are judged
again by the lab as the tree now builds it, and only missing runs are taken:
how a change of compare's rules reads pairs measured before it. With
--quiet-host, each idle run of the single series waits until probes find
the host quiet (tools/quiet_host.py)."""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quiet_host import QuietHost  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SLOWED = "mrvhtodw1"
CONTESTANTS = ("v_htodw", "Tehex2dw", "p_htodw", "mrvhtodw0", "mrvhtodw1", "mrvhtodw2", "mrvhtodw3", "mrvhtodw4")


def load():
    with open("/proc/loadavg") as file:
        return float(file.read().split()[0])


def scratch_builds(work, variants):
    """The lab built from a copy of the tree once per variant: mrvhtodw1
    with that many extra imul before its ret; each program copied out."""
    tree = os.path.join(work, "tree")
    # Over an earlier copy, so that its build is only brought up to date.
    shutil.copytree(SOURCE, tree, ignore=shutil.ignore_patterns("build", ".git"), dirs_exist_ok=True)
    path = os.path.join(tree, "contestants", f"{SLOWED}.asm")
    with open(os.path.join(SOURCE, "contestants", f"{SLOWED}.asm")) as file:
        original = file.read().split("\n")
    # Before the routine's last ret: its return.
    last = max(index for index, line in enumerate(original) if re.match(r"\s+ret\b", line))
    indent = re.match(r"(\s+)", original[last]).group(1)
    programs = {}
    for imuls in variants:
        lines = original[:last] + [f"{indent}imul    eax, eax, 1"] * imuls + original[last:]
        with open(path, "w") as file:
            file.write("\n".join(lines))
        subprocess.run(["cmake", "--preset", "linux"], cwd=tree, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "linux", "--target", "hexlab"], cwd=tree, check=True,
                       stdout=subprocess.DEVNULL)
        programs[imuls] = os.path.join(work, f"hexlab-{imuls}")
        shutil.copy2(os.path.join(tree, "build", "linux", "hexlab", "hexlab"), programs[imuls])
    return programs


def all_recorded(args, paths):
    """Whether --recorded finds every one of these runs' files: none to take."""
    return args.recorded and all(os.path.exists(path) for path in paths)


def run_facts(path, seconds, before):
    """A run's file with what the benchmark reports of it."""
    with open(path) as file:
        header = json.load(file)["header"]
    others = header.get("other_work") or {}
    return {"path": path, "seconds": seconds, "load": before, "machine_busy": header["busy"]["machine_busy"],
            "others_busy": others.get("machine_busy", False), "others": others.get("processors_busy")}


def default_run(args, program, path, quiet=None):
    """One default run into path; with --recorded, the file already there.
    With `quiet`, after it has found the host quiet."""
    if args.recorded and os.path.exists(path):
        return run_facts(path, None, None)
    if quiet:
        quiet.wait()
    before = load()
    started = time.monotonic()
    result = subprocess.run([program, "--json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        sys.exit(f"{program}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    return run_facts(path, seconds, before)


def rows_of(output):
    """compare's table rows: routine, text, code, old, new, change, detectable, verdict; none where compare
    gave no table (files it would not compare, with their one-line reason)."""
    lines = output.split("\r\n")
    heading = next((index for index, line in enumerate(lines) if line.startswith("routine ")), None)
    if heading is None:
        return []
    rows = []
    for line in lines[heading + 1:]:
        parts = line.split()
        if len(parts) < 10 or not parts[1].startswith('"'):
            continue
        if parts[7] == "-":
            change, detectable, verdict = None, parts[9], " ".join(parts[10:])
        else:
            change, detectable, verdict = parts[7], parts[11], " ".join(parts[12:])
        rows.append({"routine": parts[0], "text": parts[1].strip('"'), "code": parts[2], "old": parts[3],
                     "new": parts[5], "change": change, "detectable": detectable, "verdict": verdict})
    return rows


def compared(program, old, new, *options):
    """compare of two files, or of lists of runs of each side pooled."""
    if isinstance(old, list):
        files = [arg for path in old for arg in ("--old", path)] + [arg for path in new for arg in ("--new", path)]
    else:
        files = [old, new]
    started = time.monotonic()
    result = subprocess.run([program, "compare"] + files + ["--fail-above", "5"] + list(options),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.monotonic() - started
    output = result.stdout.decode("utf-8", errors="replace")
    return {"exit": result.returncode, "rows": rows_of(output) if result.returncode != 2 else [],
            "seconds": seconds, "output": output}


def load_range(values):
    """The load the runs were taken under; recorded runs say none."""
    taken = [value for value in values if value is not None]
    return f"load {min(taken):.1f}-{max(taken):.1f}" if taken else "recorded runs"


def percent_of(text):
    """A percent as compare prints it; one beyond its bound (">9999.0%") as the bound."""
    return float(text.lstrip("<>").rstrip("%"))


def called(rows, routine=None, unchanged_only=False):
    """Rows called slower or faster, of routine (or of any other)."""
    return [row for row in rows if row["verdict"].split(":")[0] in ("slower", "faster")
            and (routine is None or row["routine"] == routine)
            and (not unchanged_only or row["routine"] != SLOWED)]


def slower_on_abcdef01(results):
    """Comparisons that call the slowed routine slower on "ABCDEF01"."""
    return sum(any(row["routine"] == SLOWED and row["text"] == "ABCDEF01" and row["verdict"].startswith("slower")
                   for row in result["rows"]) for result in results)


def gated_one_summary(single):
    """Exit 0 and rows called of comparisons each gated on one routine."""
    return (f"{sum(result['exit'] == 0 for _, result in single)} of {len(single)}; rows called: "
            f"{sum(len(called([r for r in result['rows'] if r['routine'] == routine])) for routine, result in single)}")


def identical_columns(program, old, new):
    """ABCDEF01 rows whose old or new column differs from the JSON's estimate at the printed digit: in cycles
    when both runs were calibrated, else in ticks, as compare shows them."""
    result = compared(program, old, new)
    documents = {}
    for path, side in ((old, "old"), (new, "new")):
        with open(path) as file:
            documents[side] = json.load(file)
    calibrated = all(document["header"]["calibration"].get("usable") for document in documents.values())
    unit = "cycles_per_call" if calibrated else "ticks_per_call"
    estimates = {}
    for side, document in documents.items():
        for entry in document["results"]:
            if unit in entry:
                estimates[(side, entry["routine"], entry["text"])] = entry[unit]["estimate"]
    differing = total = 0
    for row in result["rows"]:
        if row["text"] != "ABCDEF01":
            continue
        total += 1
        for side in ("old", "new"):
            if f"{estimates[(side, row['routine'], row['text'])]:.2f}" != row[side]:
                differing += 1
                break
    return differing, total


def end_loops_on_terminate():
    """A terminated benchmark leaves no busy loop behind: SIGTERM ends it
    through its finally blocks, as Ctrl-C does."""
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))


def busy_loops(count):
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(count)]


def end(loops):
    for loop in loops:
        os.kill(loop.pid, 9)
        loop.wait()


def pooled_file(args, name, imuls, pair, side, turn):
    return os.path.join(args.work, f"{name}-{imuls}-{pair}-{side}-{turn}.json")


def pooled_series(args, builds, name="pooled", kinds=(0, 6, 1)):
    """Per pair, K runs of the old build and K of the new taken in turn,
    compared with their launches pooled; a table row per goal. Its files
    are named for the series (name), so that a loaded one keeps its own."""
    lab = builds[0]
    report = {}
    for kind, imuls in (("unchanged build", 0), ("mrvhtodw1 + six imul", 6), ("mrvhtodw1 + one imul", 1)):
        if imuls not in kinds:
            continue
        results, loads_seen, single = [], [], []
        for pair in range(args.pairs):
            sides = {"old": [], "new": []}
            for turn in range(args.pooled_runs):
                for side, program in (("old", builds[0]), ("new", builds[imuls])):
                    done = default_run(args, program, pooled_file(args, name, imuls, pair, side, turn))
                    sides[side].append(done["path"])
                    loads_seen.append(done["load"])
            results.append(compared(lab, sides["old"], sides["new"]))
            if imuls == 0:  # as a user who edited one routine gates on it
                single += [(routine, compared(lab, sides["old"], sides["new"], "--gate", routine))
                           for routine in CONTESTANTS]
        state = load_range(loads_seen)
        exits = [result["exit"] for result in results]
        if imuls == 0:
            figure = (f"exit 0 in {exits.count(0)} of {args.pairs} (exits {exits}); rows called: "
                      f"{sum(len(called(r['rows'])) for r in results)}")
        else:
            slower = slower_on_abcdef01(results)
            figure = (f"slower on ABCDEF01 in {slower} of {args.pairs}; exit 1 in {exits.count(1)}; rows of "
                      f"unchanged routines called: {sum(len(called(r['rows'], unchanged_only=True)) for r in results)}")
        report[f"{kind}, {args.pooled_runs} runs a side {name}"] = (figure, state)
        if single:
            report[f"{kind}, {name}, --gate on one contestant: exit 0"] = (gated_one_summary(single), state)
        detectable = [percent_of(row["detectable"]) for result in results for row in result["rows"]
                      if row["text"] == "ABCDEF01" and row["detectable"] != "-"
                      and (imuls == 0 or row["routine"] == SLOWED)]
        if detectable:
            report[f"detectable on ABCDEF01, {kind}, {name}"] = (
                f"median {statistics.median(detectable):.1f} %, max {max(detectable):.1f} %", state)
        if imuls == 0:
            with open(os.path.join(args.work, f"{name}-examples.txt"), "w") as file:
                passing = [result for result in results if result["exit"] == 0]
                file.write((passing or results)[0]["output"])
    return report


def pooled_under_load(args, builds):
    """The pooled series of the unchanged and the six-imul build under a
    busy loop on every processor, started and ended here by process id."""
    loaded = argparse.Namespace(**{**vars(args), "pairs": args.load_pairs})
    files = [pooled_file(loaded, "pooled-load", imuls, pair, side, turn) for imuls in (0, 6)
             for pair in range(loaded.pairs) for side in ("old", "new") for turn in range(loaded.pooled_runs)]
    loops = [] if all_recorded(args, files) else busy_loops(os.cpu_count())
    if loops:
        print(f"busy loops: {' '.join(str(loop.pid) for loop in loops)}", flush=True)
    try:
        return pooled_series(loaded, builds, "pooled-load", kinds=(0, 6))
    finally:
        end(loops)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pairs", type=int, default=10)
    parser.add_argument("--work", default="/tmp/compare-benchmark")
    parser.add_argument("--series", default="single,pooled",
                        help="single, pooled, pooled-load (pooled under a busy loop on every processor), "
                        "comma-separated")
    parser.add_argument("--load-pairs", type=int, default=3, help="pairs of each build in the pooled-load series")
    parser.add_argument("--quiet-host", action="store_true",
                        help="take each idle run of the single series only once probes find the host quiet")
    parser.add_argument("--pooled-runs", type=int, default=2, help="runs of each build a pooled pair takes")
    parser.add_argument("--recorded", action="store_true", help="judge the result files in --work again; take "
                        "only the runs missing there")
    args = parser.parse_args()
    end_loops_on_terminate()
    os.makedirs(args.work, exist_ok=True)
    builds = scratch_builds(args.work, (0, 6, 1))
    series = args.series.split(",")
    if "single" in series:
        single_series(args, builds)
    if "pooled" in series:
        print_report(pooled_series(args, builds))
    if "pooled-load" in series:
        print_report(pooled_under_load(args, builds))


def print_report(report):
    """A table row per goal: the figure and the host's state beside it."""
    for goal, (figure, state) in report.items():
        print(f"| {goal} | {figure} | {state} |", flush=True)


def single_series(args, builds):
    """Per pair, one default run of each build, compared file against file."""
    runs = single_runs(args, builds)
    lab = builds[0]
    pairs = list(zip(runs["base"], runs["base2"]))
    unchanged = [compared(lab, old["path"], new["path"]) for old, new in pairs]
    report = busy_report(args, runs)
    report.update(unchanged_report(args, lab, runs, pairs, unchanged))
    report.update(slowed_report(args, lab, runs))
    print_report(report)
    with open(os.path.join(args.work, "examples.txt"), "w") as file:
        passing = [result for result in unchanged if result["exit"] == 0]
        file.write((passing or unchanged)[0]["output"])
        file.write("\n----\n")
        file.write(compared(lab, runs["base"][0]["path"], runs["six"][0]["path"])["output"])


def single_runs(args, builds):
    """The series' default runs by kind: two of the unchanged build, the
    edited builds, and the unchanged one under a busy loop on every processor."""
    runs = {}
    quiet = QuietHost(builds[0]) if args.quiet_host else None
    for kind, imuls in (("base", 0), ("base2", 0), ("six", 6), ("one", 1)):
        runs[kind] = [default_run(args, builds[imuls], os.path.join(args.work, f"{kind}-{index}.json"), quiet)
                      for index in range(args.pairs)]
    if quiet:
        print(quiet.summary())
    loaded = [os.path.join(args.work, f"loaded-{index}.json") for index in range(args.pairs)]
    loops = [] if all_recorded(args, loaded) else busy_loops(os.cpu_count())
    try:
        runs["loaded"] = [default_run(args, builds[0], path) for path in loaded]
    finally:
        end(loops)
    return runs


def loads_of(runs, kind):
    return load_range(run["load"] for run in runs[kind])


def busy_said(args, runs, kind):
    """How many said MACHINE BUSY, how many by others' work, and the
    processors others kept busy."""
    others = [run["others"] for run in runs[kind] if run["others"] is not None]
    spread = f"{min(others):.1f}-{max(others):.1f}" if others else "unknown"
    return (f"{sum(run['machine_busy'] for run in runs[kind])} of {args.pairs} "
            f"({sum(run['others_busy'] for run in runs[kind])} by others' work; others kept {spread} processors busy)")


def busy_report(args, runs):
    return {
        "MACHINE BUSY, idle(ish) default runs": (busy_said(args, runs, "base"), loads_of(runs, "base")),
        "MACHINE BUSY, busy loop on every processor": (busy_said(args, runs, "loaded"), loads_of(runs, "loaded")),
    }


def unchanged_report(args, lab, runs, pairs, unchanged):
    """The unchanged pairs: exits, gated on each contestant in turn, the
    columns against the JSON, the detectable change and the time taken."""
    state = loads_of(runs, "base2")
    report = {"unchanged build: exit 0": (
        f"{sum(result['exit'] == 0 for result in unchanged)} of {args.pairs} (exits "
        f"{[result['exit'] for result in unchanged]}); rows called: {sum(len(called(r['rows'])) for r in unchanged)}",
        state)}
    # As a user who edited one routine gates on it: every contestant in turn.
    single = [(routine, compared(lab, old["path"], new["path"], "--gate", routine))
              for old, new in pairs for routine in CONTESTANTS]
    report["unchanged build, --gate on one contestant: exit 0"] = (gated_one_summary(single), state)
    gated_detectable = [percent_of(row["detectable"]) for routine, result in single
                        for row in result["rows"] if row["routine"] == routine and row["text"] == "ABCDEF01"
                        and row["detectable"] != "-"]
    if gated_detectable:
        report["detectable on ABCDEF01, --gate on one contestant, unchanged pairs"] = (
            f"median {statistics.median(gated_detectable):.1f} %, max {max(gated_detectable):.1f} %", state)
    differing = [identical_columns(lab, old["path"], new["path"]) for old, new in pairs]
    report["old/new columns unlike the JSON estimate, ABCDEF01 rows"] = (
        f"{sum(d for d, _ in differing)} of {sum(t for _, t in differing)}", state)
    detectable = [percent_of(row["detectable"]) for result in unchanged for row in result["rows"]
                  if row["text"] == "ABCDEF01" and row["detectable"] != "-"]
    if detectable:
        report["detectable on ABCDEF01, unchanged pairs"] = (
            f"median {statistics.median(detectable):.1f} %, max {max(detectable):.1f} %", state)
    seconds = [run["seconds"] for kind in ("base", "base2") for run in runs[kind] if run["seconds"] is not None]
    runs_took = f"{statistics.median(seconds):.1f} s (max {max(seconds):.1f})" if seconds else "recorded"
    report["a default run; compare"] = (
        f"{runs_took}; compare {statistics.median(r['seconds'] for r in unchanged):.2f} s", loads_of(runs, "base"))
    return report


def slowed_report(args, lab, runs):
    """The edited builds against the unchanged one, plainly and relative."""
    report = {}
    for kind, label in (("six", "six imul"), ("one", "one imul")):
        for options, how in (((), "plainly"), (("--relative-to", "mrvhtodw3"), "--relative-to mrvhtodw3")):
            results = [compared(lab, old["path"], new["path"], *options)
                       for old, new in zip(runs["base"], runs[kind])]
            others = sum(len(called(result["rows"], unchanged_only=True)) for result in results)
            report[f"mrvhtodw1 + {label}, {how}"] = (
                f"slower on ABCDEF01 in {slower_on_abcdef01(results)} of {args.pairs}; exit 1 in "
                f"{sum(result['exit'] == 1 for result in results)}; rows of unchanged routines called: {others}",
                loads_of(runs, kind))
    return report


if __name__ == "__main__":
    main()
