#!/usr/bin/python3
"""Whether drawing the code's offset per round (--code-at drawn) takes a
routine's figure away from where the build put it: default runs with
--code-at built and with --code-at drawn, in turn, of the lab as it is, of
the lab with mrvhtodw1 slowed by one `imul eax, eax, 1` (which moves
mrvhtodw2-4), and of the lab as it is with --only a subset. Per routine on
"ABCDEF01" and per way it prints: the spread of its figure over the runs as
built ((max - min) / median), its median interval half-width, how far the
edited build and the --only runs move its median, and what hexlab compare
of a run as it is against one of the edited build calls the routines whose
bytes did not change. The spread's robust twin, MAD, is the median distance
of the runs' figures from their median. Idle(ish) first, then under busy loops that it starts
and ends by process id; the load (uptime) goes beside every figure.

    tools/code_at_benchmark.py [--runs N] [--load-runs N] [--busy-loops N] [--work DIR] [--skip-build]
        [--hexlab-arg=--time=1 ...]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_benchmark import busy_loops, end, end_loops_on_terminate, load, rows_of, scratch_builds  # noqa: E402

TEXT = "ABCDEF01"
MODES = ("built", "drawn")
ONLY = "mrvhtodw1,mrvhtodw3,Tehex2dw"
SLOWED = "mrvhtodw1"


EXTRA = []  # --hexlab-arg: given to every run


def run(program, mode, path, only=None):
    """Per routine on TEXT: (figure, interval half-width), and the run's facts."""
    command = [program, "--code-at", mode, "--json", path] + (["--only", only] if only else []) + EXTRA
    before = load()
    started = time.monotonic()
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    with open(path) as file:
        document = json.load(file)
    return {"path": path, "figures": figures_on(document, TEXT), "load": before, "seconds": seconds,
            "busy": document["header"]["busy"]["machine_busy"]}


def figures_on(document, text):
    """Per routine of a result file on text: (figure, interval half-width) in cycles."""
    figures = {}
    for entry in document["results"]:
        if entry["text"] == text and "cycles_per_call" in entry:
            figure = entry["cycles_per_call"]
            figures[entry["routine"]] = (figure["estimate"], (figure["ci_high"] - figure["ci_low"]) / 2)
    return figures


def called_beside(program, old, new):
    """compare's ABCDEF01 rows of routines other than the edited one called slower or faster, and
    the edited one's verdict."""
    result = subprocess.run([program, "compare", old, new, "--fail-above", "5"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    rows = [row for row in rows_of(result.stdout.decode("utf-8", errors="replace")) if row["text"] == TEXT]
    others = [row["routine"] for row in rows if row["routine"] != SLOWED
              and row["verdict"].split(":")[0] in ("slower", "faster")]
    edited = next((row["verdict"].split(":")[0] for row in rows if row["routine"] == SLOWED), "-")
    return others, edited, result.returncode


def series(programs, runs, work, case):
    """runs rounds of the three kinds in both modes, interleaved so that the host's drift meets both."""
    taken = {mode: {"base": [], "edited": [], "only": [], "compare": []} for mode in MODES}
    for index in range(runs):
        # Each mode first in every other index, so that a drift of the host meets both alike.
        for mode in (MODES if index % 2 == 0 else MODES[::-1]):
            stem = os.path.join(work, f"{case}-{mode}-{index}")
            base = run(programs[0], mode, stem + "-base.json")
            edited = run(programs[1], mode, stem + "-edited.json")
            only = run(programs[0], mode, stem + "-only.json", ONLY)
            taken[mode]["base"].append(base)
            taken[mode]["edited"].append(edited)
            taken[mode]["only"].append(only)
            taken[mode]["compare"].append(called_beside(programs[0], base["path"], edited["path"]))
        print(f"  {case} {index + 1}/{runs}: load {load():.2f}", file=sys.stderr)
    return taken


def medians(runs, routine):
    values = [entry["figures"][routine][0] for entry in runs if routine in entry["figures"]]
    return statistics.median(values) if values else float("nan")


def report(taken, case):
    loads = [entry["load"] for mode in MODES for kind in ("base", "edited", "only") for entry in taken[mode][kind]]
    print(f"\n## {case}: load {min(loads):.2f}-{max(loads):.2f} (1-minute average before each run)\n")
    for mode in MODES:
        seconds = [entry["seconds"] for entry in taken[mode]["base"]]
        busy = sum(entry["busy"] for entry in taken[mode]["base"])
        print(f"- {mode}: {len(seconds)} default runs, {min(seconds):.1f}-{max(seconds):.1f} s, "
              f"MACHINE BUSY in {busy}")
    print()
    print("| routine | spread built | spread drawn | MAD built | MAD drawn | half-width built | half-width drawn | "
          "edited build moves it, built | drawn | --only moves it, built | drawn |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    routines = sorted(taken["built"]["base"][0]["figures"])
    for routine in routines:
        cells = []
        for mode in MODES:
            values = [entry["figures"][routine][0] for entry in taken[mode]["base"]]
            middle = statistics.median(values)
            cells.append(f"{100 * (max(values) - min(values)) / middle:.2f} %")
        for mode in MODES:
            values = [entry["figures"][routine][0] for entry in taken[mode]["base"]]
            middle = statistics.median(values)
            cells.append(f"{100 * statistics.median(abs(value - middle) for value in values) / middle:.2f} %")
        for mode in MODES:
            widths = [entry["figures"][routine][1] / entry["figures"][routine][0] for entry in taken[mode]["base"]]
            cells.append(f"{100 * statistics.median(widths):.2f} %")
        for kind in ("edited", "only"):
            for mode in MODES:
                base = medians(taken[mode]["base"], routine)
                other = medians(taken[mode][kind], routine)
                cells.append("-" if other != other else f"{100 * (other / base - 1):+.2f} %")
        print(f"| {routine} | " + " | ".join(cells) + " |")
    print()
    for mode in MODES:
        compares = taken[mode]["compare"]
        others = sum(len(entry[0]) for entry in compares)
        slower = sum(entry[1] == "slower" for entry in compares)
        named = sorted({name for entry in compares for name in entry[0]})
        print(f"- compare as it is -> edited, {mode}: {SLOWED} slower in {slower} of {len(compares)}; "
              f"{others} rows of other routines called slower or faster ({', '.join(named) or 'none'}); "
              f"exit codes {[entry[2] for entry in compares]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--load-runs", type=int, default=4)
    parser.add_argument("--busy-loops", type=int, default=8)
    parser.add_argument("--work", default="/tmp/code-at-benchmark")
    parser.add_argument("--skip-build", action="store_true")
    parser.add_argument("--hexlab-arg", action="append", default=[],
                        help="given to every run, e.g. --hexlab-arg=--time=1")
    args = parser.parse_args()
    end_loops_on_terminate()
    EXTRA.extend(args.hexlab_arg)
    os.makedirs(args.work, exist_ok=True)
    os.environ.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", "4")
    if args.skip_build:
        programs = {imuls: os.path.join(args.work, f"hexlab-{imuls}") for imuls in (0, 1)}
    else:
        programs = scratch_builds(args.work, (0, 1))
    print(f"uptime before: {subprocess.run(['uptime'], stdout=subprocess.PIPE, text=True).stdout.strip()}")
    report(series(programs, args.runs, args.work, "idle"), "idle")
    if args.load_runs > 0:
        loops = busy_loops(args.busy_loops)
        try:
            taken = series(programs, args.load_runs, args.work, f"load of {args.busy_loops} busy loops")
        finally:
            end(loops)
        report(taken, f"under {args.busy_loops} busy loops")
    print(f"\nuptime after: {subprocess.run(['uptime'], stdout=subprocess.PIPE, text=True).stdout.strip()}")


if __name__ == "__main__":
    main()
