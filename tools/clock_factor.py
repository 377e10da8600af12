#!/usr/bin/python3
"""Whether a routine's figure holds in core cycles or in time while the
core's clock differs from launch to launch: over the counted launches of
hexlab result files (not left out, not slowed by the host), per routine on
one text, Spearman's r of the launch's figure against the launch's own ticks
per core cycle, in cycles and in ticks, and the launches' spread (IQR over
the median) in each. A figure that holds in cycles has r near 0 in cycles
and near 1 in ticks; one that holds in time, the other way round. With
--against, a second set of files (e.g. taken under busy loops, which slow
the clock) gives each set's median clock and figures side by side.

    tools/clock_factor.py [--text ABCDEF01] RUN.json ... [--against RUN.json ...]
"""
import argparse
import json
import statistics


def counted_launches(paths, text):
    """(ticks per cycle, {routine: cycles}) per counted launch."""
    launches = []
    for path in paths:
        with open(path) as file:
            document = json.load(file)
        per_launch = document["header"]["launches"].get("per_launch", [])
        figures = {entry["routine"]: entry.get("launches", {}).get("cycles_per_call") or []
                   for entry in document["results"] if entry["text"] == text}
        for index, launch in enumerate(per_launch):
            if launch.get("left_out") or launch.get("slowed_by_host") or not launch.get("ticks_per_cycle"):
                continue
            cycles = {routine: values[index] for routine, values in figures.items()
                      if index < len(values) and values[index] is not None}
            launches.append((launch["ticks_per_cycle"], cycles))
    return launches


def ranks(values):
    order = sorted(range(len(values)), key=values.__getitem__)
    ranked = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for position in range(start, end + 1):  # ties share their mean rank
            ranked[order[position]] = (start + end) / 2
        start = end + 1
    return ranked


def spearman(x, y):
    return statistics.correlation(ranks(x), ranks(y)) if len(x) > 2 else float("nan")


def spread(values):
    quartiles = statistics.quantiles(values, n=4)
    return 100 * (quartiles[2] - quartiles[0]) / statistics.median(values)


def per_routine(launches):
    """Per routine: the clocks, its cycles and its ticks, launch by launch."""
    series = {}
    for clock, cycles in launches:
        for routine, value in cycles.items():
            entry = series.setdefault(routine, ([], [], []))
            entry[0].append(clock)
            entry[1].append(value)
            entry[2].append(value * clock)
    return series


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("runs", nargs="+")
    parser.add_argument("--text", default="ABCDEF01")
    parser.add_argument("--against", nargs="+", default=[])
    args = parser.parse_args()
    launches = counted_launches(args.runs, args.text)
    clocks = sorted(clock for clock, _ in launches)
    print(f"{len(launches)} counted launches of {len(args.runs)} runs on \"{args.text}\"; ticks per core cycle "
          f"{clocks[0]:.3f}-{clocks[-1]:.3f} (median {statistics.median(clocks):.3f})")
    print("| routine | r, in cycles | r, in ticks | spread of the launches, cycles / ticks |")
    print("|---|---|---|---|")
    for routine, (clock, cycles, ticks) in sorted(per_routine(launches).items()):
        if len(cycles) < 4:
            continue
        print(f"| {routine} | {spearman(clock, cycles):.2f} | {spearman(clock, ticks):.2f} | "
              f"{spread(cycles):.2f} % / {spread(ticks):.2f} % |")
    if not args.against:
        return
    other = counted_launches(args.against, args.text)
    print(f"\n| routine | cycles, {len(launches)} launches / {len(other)} against | ticks, the same |")
    print("|---|---|---|")
    mine, theirs = per_routine(launches), per_routine(other)
    print(f"| (ticks per cycle) | {statistics.median(clocks):.4f} / "
          f"{statistics.median(clock for clock, _ in other):.4f} | |")
    for routine in sorted(mine.keys() & theirs.keys()):
        print(f"| {routine} | {statistics.median(mine[routine][1]):.2f} / {statistics.median(theirs[routine][1]):.2f} "
              f"| {statistics.median(mine[routine][2]):.2f} / {statistics.median(theirs[routine][2]):.2f} |")


if __name__ == "__main__":
    main()
