#!/usr/bin/env python3
"""How much a contestant's figure on "ABCDEF01" depends on where its code
sits, and whether the ranking of the contestants holds from launch to launch
when ranked by the median as built and by the median over placements. With
--timing it also compares the run time of a default run and of a
--placements run, both with the default texts.

    tools/placement_benchmark.py [--launches N] [--timing] -- COMMAND...
    e.g. tools/placement_benchmark.py -- build/linux/hexlab/hexlab
         tools/placement_benchmark.py -- env WINEDEBUG=-all wine build/win32/hexlab/hexlab.exe
"""
import argparse
import collections
import json
import os
import statistics
import subprocess
import tempfile
import time

TEXT = "ABCDEF01"


def launch(command, path):
    """Per contestant: (offset as built, built median, {placement: (offset, median)}, median over placements)."""
    subprocess.run(command + ["--placements", "--no-default-texts", "--text", TEXT, "--json", path], check=True,
                   stdout=subprocess.DEVNULL)
    with open(path) as file:
        document = json.load(file)
    figures = {}
    for result in document["results"]:
        if "placements" not in result or "over_placements" not in result:
            continue
        copies = {copy["placement"]: (copy["code_offset"], copy["cycles_per_call"]["median"])
                  for copy in result["placements"] if copy["check"] == "ok"}
        figures[result["routine"]] = (result["code_offset"], result["cycles_per_call"]["median"], copies,
                                      result["over_placements"]["cycles_per_call"]["median"])
    return figures


def ranking(figures, which):
    return tuple(sorted(figures, key=lambda name: figures[name][which]))


def seconds_of(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launches", type=int, default=10)
    parser.add_argument("--timing", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    command = arguments.command[1:] if arguments.command[:1] == ["--"] else arguments.command

    runs = []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(arguments.launches):
            runs.append(launch(command, os.path.join(folder, "run.json")))
    names = list(runs[0])
    placements = list(runs[0][names[0]][2])
    print(f'{arguments.launches} launches of --placements on "{TEXT}"; cycles per call, median over the launches')
    print("@: the entry's address modulo 64 (page-split: modulo 4096); spread = (max - min) / median over the placements")
    header = f"{'contestant':10} {'as built':>12}"
    for placement in placements:
        header += f" {placement:>13}"
    print(header + f" {'median':>7} {'spread':>7}")
    for name in names:
        row = f"{name:10} {statistics.median(run[name][1] for run in runs):6.2f} @{runs[0][name][0] % 64:4}"
        per_placement = []
        for placement in placements:
            offset = runs[0][name][2][placement][0]
            value = statistics.median(run[name][2][placement][1] for run in runs)
            per_placement.append(value)
            row += f" {value:7.2f} @{offset % 64 if placement != 'page-split' else offset:4}"
        middle = statistics.median(per_placement)
        print(row + f" {middle:7.2f} {100 * (max(per_placement) - min(per_placement)) / middle:6.1f}%")

    for label, which in (("as built", 1), ("by placements", 3)):
        orders = collections.Counter(ranking(run, which) for run in runs)
        order, count = orders.most_common(1)[0]
        print(f"ranking {label}: the same in {count} of {len(runs)} launches: {' < '.join(order)}")
        for other, times in orders.most_common()[1:]:
            print(f"    also {times}x: {' < '.join(other)}")

    if arguments.timing:
        default = seconds_of(command)
        placed = seconds_of(command + ["--placements"])
        print(f"run time with the default texts: {default:.1f} s, with --placements {placed:.1f} s "
              f"({placed / default:.2f} times)")


if __name__ == "__main__":
    main()
