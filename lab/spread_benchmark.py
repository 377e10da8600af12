#!/usr/bin/env python3
"""How far one launch's figures can be trusted: runs hexlab and hexbench
several times each on this machine and prints, per contestant, the spread of
hexlab's medians on "ABCDEF01" against the spread of hexbench's counts.

    lab/spread_benchmark.py build/linux/lab/hexlab build/linux/harness/hexbench [launches]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def hexlab_medians(hexlab, launches):
    medians, seconds = {}, []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.json")
        for _ in range(launches):
            start = time.monotonic()
            subprocess.run([hexlab, "--json", path], check=True, stdout=subprocess.DEVNULL)
            seconds.append(time.monotonic() - start)
            with open(path) as file:
                document = json.load(file)
            for result in document["results"]:
                if result["text"] == "ABCDEF01" and "cycles_per_call" in result:
                    medians.setdefault(result["routine"], []).append(
                        (result["cycles_per_call"]["median"], result["ticks_per_call"]["median"]))
    return medians, seconds


def hexbench_counts(hexbench, launches):
    counts = {}
    for _ in range(launches):
        report = subprocess.run([hexbench], check=True, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE).stdout.decode("latin-1")
        for count, name in re.findall(r"^(-?\d+)\tcycles for  (\S+)", report, re.M):
            counts.setdefault(name, []).append(int(count))
    return counts


def spread(values):
    middle = sorted(values)[len(values) // 2]
    width = max(values) - min(values)
    return width, 100 * width / middle if middle else float("inf"), middle


def main():
    hexlab, hexbench = sys.argv[1], sys.argv[2]
    launches = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    medians, seconds = hexlab_medians(hexlab, launches)
    counts = hexbench_counts(hexbench, launches)
    print(f"{launches} launches each; hexlab took {min(seconds):.2f} to {max(seconds):.2f} s per launch")
    print(f"{'contestant':16} {'hexlab median cycles':>22} {'spread':>16}  {'hexbench counts':>16} {'spread':>12}")
    for name, pairs in medians.items():
        width, percent, middle = spread([cycles for cycles, _ in pairs])
        row = f"{name:16} {min(c for c, _ in pairs):10.2f} .. {max(c for c, _ in pairs):7.2f}  {width:5.2f} = {percent:5.2f}%"
        if name in counts:
            b_width, b_percent, _ = spread(counts[name])
            row += f"  {min(counts[name]):7} .. {max(counts[name]):4}  {b_width:4} = {b_percent:5.1f}%"
        print(row)


if __name__ == "__main__":
    main()
