#!/usr/bin/env python3
"""How far one launch's figures can be trusted: runs hexlab and hexbench
several times each on this machine and prints, per contestant, the spread of
hexlab's medians on "ABCDEF01" against the spread of hexbench's counts (all
three series of every run).

    lab/spread_benchmark.py build/linux/lab/hexlab build/linux/harness/hexbench [launches]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time


def hexlab_run(hexlab, path, medians, minima, seconds):
    start = time.monotonic()
    subprocess.run([hexlab, "--json", path], check=True, stdout=subprocess.DEVNULL)
    seconds.append(time.monotonic() - start)
    with open(path) as file:
        document = json.load(file)
    for result in document["results"]:
        if result["text"] == "ABCDEF01" and "cycles_per_call" in result:
            medians.setdefault(result["routine"], []).append(result["cycles_per_call"]["median"])
            minima.setdefault(result["routine"], []).append(result["cycles_per_call"]["min"])


def hexbench_run(hexbench, counts):
    report = subprocess.run([hexbench], check=True, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE).stdout.decode("latin-1")
    for count, name in re.findall(r"^(-?\d+)\tcycles for  (\S+)", report, re.M):
        counts.setdefault(name, []).append(int(count))


def spread(values):
    middle = sorted(values)[len(values) // 2]
    width = max(values) - min(values)
    return width, 100 * width / middle if middle else float("inf"), middle


def main():
    hexlab, hexbench = sys.argv[1], sys.argv[2]
    launches = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    medians, minima, seconds, counts = {}, {}, [], {}
    with tempfile.TemporaryDirectory() as folder:
        # Alternating, so that both programs meet the same states of the machine.
        for _ in range(launches):
            hexlab_run(hexlab, os.path.join(folder, "run.json"), medians, minima, seconds)
            hexbench_run(hexbench, counts)
    print(f"{launches} launches each, alternating; hexlab took {min(seconds):.2f} to {max(seconds):.2f} s")
    print("spread = largest - smallest, and as a share of the middle value")
    print(f"{'contestant':16} {'hexlab medians (cycles)':>24} {'spread':>15}   {'hexbench counts':>16} {'spread':>13}")
    for name, values in medians.items():
        width, percent, _ = spread(values)
        row = f"{name:16} {min(values):11.2f} .. {max(values):6.2f}    {width:5.2f} = {percent:5.1f}%"
        if name in counts:
            b_width, b_percent, _ = spread(counts[name])
            row += f"   {min(counts[name]):8} .. {max(counts[name]):4}  {b_width:4} = {b_percent:5.1f}%"
        print(row)
    print("every launch, in order:")
    for name, values in medians.items():
        print(f"  hexlab   {name:16} median " + " ".join(f"{value:.1f}" for value in values))
        print(f"  hexlab   {name:16} min    " + " ".join(f"{value:.1f}" for value in minima[name]))
    for name, values in counts.items():
        print(f"  hexbench {name:16} " + " ".join(str(value) for value in values))


if __name__ == "__main__":
    main()
