#!/usr/bin/env python3
"""The latency loop checked on routines whose cost is known (a measurement,
not a test): latency_check times k dependent one-cycle additions, which must
read k core cycles in latency mode within 2 %, and k independent ones, which
must read well under k (below 0.6 k) in throughput mode. Runs it RUNS times
under each command given, with the machine's load before and after, and says
in how many runs every check held.

    tools/latency_benchmark.py [--runs N] -- COMMAND [-- COMMAND...]
    e.g. tools/latency_benchmark.py -- build/linux/tools/latency_check/latency_check \\
             -- env WINEDEBUG=-all wine build/win32/tools/latency_check/latency_check.exe
"""
import argparse
import os
import subprocess
import sys


def load():
    return "load %.2f %.2f %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("commands", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    words = options.commands[1:] if options.commands[:1] == ["--"] else options.commands
    commands, current = [], []
    for word in words:
        if word == "--":
            commands.append(current)
            current = []
        else:
            current.append(word)
    if current:
        commands.append(current)
    if not commands:
        parser.error("give the latency_check command to run after --")
    all_held = True
    for command in commands:
        held = 0
        for run in range(options.runs):
            before = load()
            result = subprocess.run(command, capture_output=True, text=True, timeout=600)
            print(f"{' '.join(command)}: run {run + 1}, {before} before, {load()} after")
            print(result.stdout.rstrip())
            held += result.returncode == 0
        print(f"every check held in {held} of {options.runs} runs\n")
        all_held = all_held and held == options.runs
    return 0 if all_held else 1


if __name__ == "__main__":
    sys.exit(main())
