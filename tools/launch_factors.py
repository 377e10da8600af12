#!/usr/bin/env python3
"""What sets a launch's level: times a few routines on "ABCDEF01" over many
short launches of the Linux hexlab, varying one thing at a time, and prints
per factor how far each routine's figure moves between its launches.

Factors: "repeat" (the same launch again and again under setarch -R: the
launch-to-launch noise with nothing moved), "aslr" (address-space
randomisation on: everything drawn anew), "env" (setarch -R, the
environment padded by 0 to 240 bytes in 16-byte steps, which moves the
initial stack), "stack-page" (setarch -R, padded by 0 to 3840 bytes in
256-byte steps: the stack's offset within its page), "library" (setarch -R,
a small library preloaded ahead of the C++ library, which moves its load
address). Run with --layout-draws when the program draws its own layout,
to read the in-run effect of the stack's and the texts' offsets from the
rounds it recorded.

    tools/launch_factors.py build/linux/hexlab/hexlab [--cpu 3] [--time 0.5] [--factors repeat,aslr,...]
        [--layout-draws]
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile

ROUTINES = ["Tehex2dw", "v_htodw", "p_htodw", "mrvhtodw3", "cpp_loop", "cpp_from_chars"]
TEXT = "ABCDEF01"
PRELOADS = ["", "/lib/i386-linux-gnu/libdl.so.2", "/lib/i386-linux-gnu/libutil.so.1",
            "/lib/i386-linux-gnu/libanl.so.1", "/lib/i386-linux-gnu/libz.so.1"]


def launch(hexlab, arguments, path, pad=0, fixed=True, preload=""):
    environment = dict(os.environ)
    environment["HEXLAB_PAD"] = "x" * pad
    if preload:
        environment["LD_PRELOAD"] = preload
    command = (["setarch", "-R"] if fixed else []) + [
        hexlab, "--only", ",".join(ROUTINES), "--no-default-texts", "--text", TEXT,
        "--time", str(arguments.time), "--json", path] + arguments.single + (
            ["--cpu", str(arguments.cpu)] if arguments.cpu >= 0 else [])
    subprocess.run(command, check=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(path) as file:
        document = json.load(file)
    figures = {}
    for result in document["results"]:
        if result["text"] == TEXT and "cycles_per_call" in result:
            figures[result["routine"]] = result["cycles_per_call"]["estimate"]
    return figures, document


def spread_percent(values):
    middle = statistics.median(values)
    return 100 * (max(values) - min(values)) / middle if middle else float("inf")


def in_run_layout(document):
    """Per routine, how far the median of its rounds moves between the
    stack offsets and between the text offsets drawn for them (quarters of
    the page), as a spread in percent."""
    layouts = document.get("layout", {}).get("rounds")
    if not layouts:
        return {}
    found = {}
    for result in document["results"]:
        if result["text"] != TEXT or "net_ticks_per_call" not in result:
            continue
        samples = result["net_ticks_per_call"]
        kept = result["kept"]
        by_stack, by_text = {}, {}
        for index, (value, keep) in enumerate(zip(samples, kept)):
            if not keep or index >= len(layouts):
                continue
            by_stack.setdefault(layouts[index]["stack_offset"] // 1024, []).append(value)
            by_text.setdefault(layouts[index]["text_offsets"][0] // 1024, []).append(value)
        medians = lambda groups: [statistics.median(group) for group in groups.values() if len(group) > 5]
        found[result["routine"]] = (spread_percent(medians(by_stack)), spread_percent(medians(by_text)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("hexlab")
    parser.add_argument("--cpu", type=int, default=3, help="-1: none, the program probes for the quietest")
    parser.add_argument("--time", type=float, default=0.5)
    parser.add_argument("--launches", type=int, default=10, help="for repeat and aslr")
    parser.add_argument("--factors", default="repeat,aslr,env,stack-page,library")
    parser.add_argument("--layout-draws", action="store_true")
    arguments = parser.parse_args()
    # One launch per process, where the program would otherwise start several.
    helped = subprocess.run([arguments.hexlab, "--help"], stdout=subprocess.PIPE, check=True).stdout
    arguments.single = ["--launches", "1"] if b"--launches" in helped else []
    plans = {
        "repeat": [dict() for _ in range(arguments.launches)],
        "aslr": [dict(fixed=False) for _ in range(arguments.launches)],
        "env": [dict(pad=pad) for pad in range(0, 256, 16)],
        "stack-page": [dict(pad=pad) for pad in range(0, 4096, 256)],
        "library": [dict(preload=preload) for preload in PRELOADS],
    }
    results = {}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.json")
        for factor in arguments.factors.split(","):
            figures, layouts = [], []
            for settings in plans[factor]:
                found, document = launch(arguments.hexlab, arguments, path, **settings)
                figures.append(found)
                if arguments.layout_draws:
                    layouts.append(in_run_layout(document))
            results[factor] = (figures, layouts)
    with open("/proc/loadavg") as file:
        load = " ".join(file.read().split()[:3])
    print(f"processor {arguments.cpu}, {arguments.time} s per launch; load average at the end {load}")
    print("spread of each routine's figure between launches, (max - min) / median:")
    print(f"{'factor':12} {'launches':>8} " + " ".join(f"{name:>14}" for name in ROUTINES))
    for factor, (figures, _) in results.items():
        row = f"{factor:12} {len(figures):8} "
        row += " ".join(f"{spread_percent([run[name] for run in figures]):13.2f}%" for name in ROUTINES)
        print(row)
    if arguments.layout_draws:
        print("within one launch: spread of the medians of the rounds grouped by stack / text offset quarter:")
        for factor, (_, layouts) in results.items():
            for name in ROUTINES:
                pairs = [layout[name] for layout in layouts if name in layout]
                if pairs:
                    print(f"  {factor:12} {name:14} stack {max(p[0] for p in pairs):5.2f}%"
                          f"  text {max(p[1] for p in pairs):5.2f}% (worst launch)")
    print("every launch (cycles):")
    for factor, (figures, _) in results.items():
        for name in ROUTINES:
            print(f"  {factor:12} {name:14} " + " ".join(f"{run[name]:.2f}" for run in figures))


if __name__ == "__main__":
    main()
