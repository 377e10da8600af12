#!/usr/bin/env python3
"""How hexlab --routine does what it promises, on this machine:

1. from an edited .asm to its figure beside mrvhtodw3: the wall time of
   `hexlab --routine mine.asm --only mrvhtodw3`, and the seconds its check took;
2. a copy of each contestant's source as a --routine against the contestant
   itself at the same placement (its line+0 copy, whose entry sits where the
   routine's does), on "ABCDEF01", over several launches.

usage: own_routine_benchmark.py [--launches N] [--time SECONDS] HEXLAB SOURCES
    SOURCES: the source tree, for contestants/ and tests/expectations.json
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

FAMILIES = {"v_htodw": "arithmetic", "Tehex2dw": "nibble", "p_htodw": "arithmetic"}


def edited_mrvhtodw4(sources):
    """mrvhtodw4 with each block's two lea folds as shl and or: the worked
    example of the README."""
    with open(os.path.join(sources, "contestants", "mrvhtodw4.asm")) as file:
        text = file.read()
    text = re.sub(r"lea     eax, \[eax\*4\+0\][^\n]*\n(\s+)lea     eax, \[ebx\+eax\*4\][^\n]*",
                  r"shl     eax, 4\n\1or      eax, ebx", text)
    return "; hexlab family: table\n; hexlab name: mine\n" + text


def contestant_copy(sources, name, bytes_past_end):
    with open(os.path.join(sources, "contestants", name.lower() + ".asm")) as file:
        return (f"; hexlab family: {FAMILIES.get(name, 'table')}\n; hexlab name: copy_of_{name}\n"
                f"; hexlab reads past end: {bytes_past_end}\n" + file.read())


def median_on(document, routine, text="ABCDEF01", placement=None):
    for result in document["results"]:
        if result["routine"] != routine or result["text"] != text:
            continue
        if placement is None:
            return result["cycles_per_call"]["estimate"]
        for copy in result.get("placements", []):
            if copy["placement"] == placement:
                return copy["cycles_per_call"]["estimate"]
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--time", default="5")
    parser.add_argument("hexlab")
    parser.add_argument("sources")
    arguments = parser.parse_args()
    hexlab = os.path.abspath(arguments.hexlab)
    with open(os.path.join(arguments.sources, "tests", "expectations.json")) as file:
        contestants = json.load(file)["contestants"]
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "mine.asm"), "w") as file:
            file.write(edited_mrvhtodw4(arguments.sources))
        walls, checks = [], []
        for _ in range(arguments.launches):
            start = time.monotonic()
            result = subprocess.run([hexlab, "--routine", "mine.asm", "--only", "mrvhtodw3,mrvhtodw4",
                                     "--json", "mine.json"], cwd=folder, capture_output=True)
            walls.append(time.monotonic() - start)
            if result.returncode != 0:
                sys.exit(f"hexlab exit code {result.returncode}: {result.stderr.decode()}")
            with open(os.path.join(folder, "mine.json")) as file:
                document = json.load(file)
            checks.append(document["header"]["routine_files"][0]["check_seconds"])
            print(f"mine {median_on(document, 'mine'):.2f}, mrvhtodw4 {median_on(document, 'mrvhtodw4'):.2f}, "
                  f"mrvhtodw3 {median_on(document, 'mrvhtodw3'):.2f} cycles on \"ABCDEF01\"")
        print(f"edited .asm to its figure: wall {min(walls):.2f} to {max(walls):.2f} s, "
              f"check {min(checks):.3f} to {max(checks):.3f} s over {arguments.launches} launches")

        files = []
        for row in contestants:
            path = os.path.join(folder, f"copy_of_{row['name']}.asm")
            with open(path, "w") as file:
                file.write(contestant_copy(arguments.sources, row["name"], row["bytes_past_end"]))
            files += ["--routine", path]
        ratios = {row["name"]: [] for row in contestants}
        busy = 0
        for _ in range(arguments.launches):
            result = subprocess.run([hexlab, *files, "--placements", "--no-default-texts", "--text", "ABCDEF01",
                                     "--time", arguments.time, "--json", "copies.json"], cwd=folder,
                                    capture_output=True)
            if result.returncode != 0:
                sys.exit(f"hexlab exit code {result.returncode}: {result.stderr.decode()}")
            with open(os.path.join(folder, "copies.json")) as file:
                document = json.load(file)
            # In a launch the host slowed, the routine (sampled every round) and
            # the copy (every other round) meet different slow spells.
            busy += document["header"]["busy"]["machine_busy"]
            for name in ratios:
                own = median_on(document, f"copy_of_{name}")
                placed = median_on(document, name, placement="line+0")
                ratios[name].append((own, placed))
        print(f"\n{busy} of {arguments.launches} launches said MACHINE BUSY")
        print("| contestant | its line+0 copy | --routine copy | difference (median, range over launches) |")
        print("|---|---|---|---|")
        for name, pairs in ratios.items():
            differences = [100 * (own - placed) / placed for own, placed in pairs]
            print(f"| {name} | {statistics.median(p for _, p in pairs):.2f} | "
                  f"{statistics.median(o for o, _ in pairs):.2f} | {statistics.median(differences):+.2f} % "
                  f"({min(differences):+.2f} to {max(differences):+.2f}) |")


if __name__ == "__main__":
    main()
