#!/usr/bin/python3
"""Whether a routine's launch states are the processor's speculation of
loads past earlier stores: default runs in turn with speculative store
bypass allowed (as every program runs) and disabled (prctl, which the
launches inherit; on AMD it also turns off predictive store forwarding), of
the lab as it is and of the lab with mrvhtodw1 slowed by one
`imul eax, eax, 1`, which moves mrvhtodw2-4 and what follows them. Per
routine on "ABCDEF01" and per way it prints the median figure of the runs
as built, their spread ((max - min) / median), the median interval
half-width, and how far the edited build moves the median. The load
(uptime) before the runs goes beside the table. Linux only.

    tools/store_bypass_benchmark.py [--runs N] [--work DIR]
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from code_at_benchmark import figures_on  # noqa: E402
from compare_benchmark import load, scratch_builds  # noqa: E402

TEXT = "ABCDEF01"
WAYS = ("allowed", "disabled")
PR_SET_SPECULATION_CTRL = 53
PR_SPEC_STORE_BYPASS = 0
PR_SPEC_DISABLE = 4


def without_store_bypass():
    """In the child before exec: speculative store bypass off for it and what it starts."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_SPECULATION_CTRL, PR_SPEC_STORE_BYPASS, PR_SPEC_DISABLE, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl: speculative store bypass stays on")


def run(program, way, path):
    """Per routine on TEXT: (figure, interval half-width), and the load before the run."""
    before = load()
    started = time.monotonic()
    result = subprocess.run([program, "--json", path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            preexec_fn=without_store_bypass if way == "disabled" else None)
    if result.returncode != 0:
        sys.exit(f"{program}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
    with open(path) as file:
        figures = figures_on(json.load(file), TEXT)
    return {"figures": figures, "load": before, "seconds": time.monotonic() - started}


def table(runs, way):
    """Per routine: median, spread and half-width of the runs as built, and the edited build's move."""
    built, edited = runs[("built", way)], runs[("edited", way)]
    lines = [f"speculative store bypass {way}:",
             "| routine | median | spread of the runs | median half-width | edited build moves it |",
             "|---|---|---|---|---|"]
    for routine in sorted(built[0]["figures"]):
        values = [found["figures"][routine][0] for found in built]
        middle = statistics.median(values)
        half = statistics.median(found["figures"][routine][1] for found in built)
        moved = statistics.median(found["figures"][routine][0] for found in edited)
        lines.append(f"| {routine} | {middle:.2f} | {100 * (max(values) - min(values)) / middle:.2f} % | "
                     f"{100 * half / middle:.2f} % | {100 * (moved - middle) / middle:+.2f} % |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=8, help="runs of each build each way")
    parser.add_argument("--work", default="/tmp/store-bypass-benchmark")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    builds = scratch_builds(args.work, (0, 1))
    programs = {"built": builds[0], "edited": builds[1]}
    runs = {(build, way): [] for build in programs for way in WAYS}
    loads, seconds = [], []
    for index in range(args.runs):
        for build, program in programs.items():
            for way in WAYS:
                found = run(program, way, os.path.join(args.work, f"{build}-{way}-{index}.json"))
                runs[(build, way)].append(found)
                loads.append(found["load"])
                seconds.append(found["seconds"])
    print(f"{args.runs} default runs of each build each way, in turn; load {min(loads):.1f}-{max(loads):.1f}; "
          f"a run {statistics.median(seconds):.1f} s")
    for way in WAYS:
        print(table(runs, way))


if __name__ == "__main__":
    main()
