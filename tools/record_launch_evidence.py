#!/usr/bin/python3
"""What each launch of a run showed of the host, with how slow its routines
were, from hexlab result files of runs of several launches (best made with
--reruns 0, so that every launch is as it fell): the evidence the rerun rule
reads (hexlab/analysis/launch_reruns.h), as a fixture
(tests/hexlab/analysis/launch_reruns_test.cpp), or as a table to calibrate by.

    tools/record_launch_evidence.py [--table] RUN.json:NOTE... > fixture.json

Per launch: the calibration chain's and the wide adds' samples (the rule's
evidence, over the rounds the launch's figures came from, its quiet ones)
and the wide adds per core cycle over them; beside them what the rule does
not read: the first probe's figure of the processor it
chose (reference routine, core cycles a call), its calibration, the
processor watch's median in core cycles over its quiet rounds, its level,
and its slowdown (the median over the cells of its figure over the cell's
quickest launch's: the outcome the rule is judged by)."""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from record_busy_signals import pairs  # noqa: E402


# As the figures: from the quiet rounds when at least this many, else all
# (hexlab/analysis/counted_rounds.h).
LEAST_QUIET_ROUNDS = 30


def per_add(samples, rounds, adds):
    short, long = adds
    return [(samples[index]["long_ticks"] - samples[index]["short_ticks"]) / (long - short) for index in rounds]


def slowdowns(document, launches):
    ratios = [[] for _ in range(launches)]
    for entry in document["results"]:
        figures = entry.get("launches", {}).get("cycles_per_call") or []
        if len(figures) != launches or any(value is None or value <= 0 for value in figures):
            continue
        quickest = min(figures)
        for launch, value in enumerate(figures):
            ratios[launch].append(value / quickest)
    return [round(statistics.median(values), 4) if values else None for values in ratios]


def launches_of(path):
    with open(path) as file:
        document = json.load(file)
    header = document["header"]
    chain, wide = header["calibration"]["samples"], header["wide_adds"]["samples"]
    calibration = (header["calibration"]["short_chain_adds"], header["calibration"]["long_chain_adds"])
    wide_adds = (header["wide_adds"]["short_adds"], header["wide_adds"]["long_adds"])
    watch = [entry.get("reference_ticks_per_call") for entry in document["layout"]["rounds"]]
    busy = set(header["busy"]["busy_rounds"])
    per_launch = header["launches"]["per_launch"]
    slow = slowdowns(document, len(per_launch))
    launches = []
    for number, launch in enumerate(per_launch):
        first, rounds = launch["first_round"], launch["rounds"]
        probe = launch["probes"][0] if launch["probes"] else None
        chosen = [entry for entry in probe["processors"] if entry["processor"] == probe["chosen"]] if probe else []
        quiet = [index for index in range(first, first + rounds) if index not in busy]
        if len(quiet) < LEAST_QUIET_ROUNDS:
            quiet = list(range(first, first + rounds))
        own_watch = [watch[index] for index in quiet if watch[index]]
        ticks_per_cycle = launch["ticks_per_cycle"]
        launches.append({
            # The rounds the launch's figures came from: its quiet ones.
            "chain": pairs(chain[index] for index in quiet),
            "wide": pairs(wide[index] for index in quiet),
            "wide_adds_per_cycle": round(statistics.median(per_add(chain, quiet, calibration)) /
                                         statistics.median(per_add(wide, quiet, wide_adds)), 3),
            "probe_cycles": round(chosen[0]["reference_cycles_per_call"], 3) if chosen else None,
            "ticks_per_cycle": round(ticks_per_cycle, 5),
            "watch_cycles": round(statistics.median(own_watch) / ticks_per_cycle, 3) if own_watch else None,
            "level": round(launch["level"], 4),
            "slowdown": slow[number],
        })
    return {"short_chain_adds": header["calibration"]["short_chain_adds"],
            "long_chain_adds": header["calibration"]["long_chain_adds"],
            "short_wide_adds": header["wide_adds"]["short_adds"],
            "long_wide_adds": header["wide_adds"]["long_adds"], "launches": launches}


def main():
    arguments = sys.argv[1:]
    table = arguments[:1] == ["--table"]
    arguments = arguments[1:] if table else arguments
    if not arguments:
        sys.exit(__doc__)
    runs = []
    for argument in arguments:
        path, _, note = argument.partition(":")
        runs.append(dict(note=note, **launches_of(path)))
    if not table:
        json.dump({"runs": runs}, sys.stdout, separators=(",", ":"))
        sys.stdout.write("\n")
        return
    print(f"{'run':12} {'#':>2} {'rounds':>6} {'wide':>5} {'probe':>6} {'tpc':>7} {'watch':>6} {'level':>6} {'slowdown':>8}")
    for run in runs:
        for number, launch in enumerate(run["launches"], 1):
            print(f"{run['note']:12} {number:2} {len(launch['chain']):6} {launch['wide_adds_per_cycle']:5.2f} "
                  f"{launch['probe_cycles'] or 0:6.1f} {launch['ticks_per_cycle']:7.4f} {launch['watch_cycles'] or 0:6.1f} "
                  f"{launch['level']:6.3f} {launch['slowdown'] or 0:8.3f}")


if __name__ == "__main__":
    main()
