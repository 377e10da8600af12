#!/usr/bin/python3
"""Launch-level figures of hexlab result files, as a fixture for the change
method's simulation (tests/hexlab/results/change_method_test.cpp).

    tools/record_launch_figures.py NOTE RUN.json... > fixture.json

Each run gives, per routine and text, the launches' own figures in core
cycles (null where a launch timed nothing) and which launches it left out."""
import json
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runs = []
    for path in sys.argv[2:]:
        with open(path) as file:
            document = json.load(file)
        per_launch = document["header"]["launches"].get("per_launch", [])
        cells = {}
        for entry in document["results"]:
            figures = entry.get("launches", {}).get("cycles_per_call")
            if figures:
                cells[entry["routine"] + " " + entry["text"]] = [None if value is None else round(value, 4)
                                                                 for value in figures]
        runs.append({"left_out": [launch.get("left_out", False) for launch in per_launch], "cells": cells})
    json.dump({"note": sys.argv[1], "runs": runs}, sys.stdout, indent=None, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
