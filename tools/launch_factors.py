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
rounds it recorded. With --no-store-bypass every launch runs with
speculative store bypass disabled (prctl, inherited by the launches a run
starts): loads no longer run ahead of earlier stores whose address is not
yet known, and on AMD the store-to-load forwarding predictor is off too, so
a state of those predictors can be told from the rest.

Factor "texts" varies the other texts timed in the same launch alone:
none, one of the same length and one shorter, in turn. A routine whose loop
leaves at another count on another text may carry what its predictors
learnt there into its samples on this one.

Factor "calls" varies the calls a sample takes alone (--calls), and with
them the length of its untimed first pass: a state that pass ends would
come less often in longer samples.

Factor "others" varies the work on the other processors alone: blocks of
launches taken in turn under no work, then a busy loop of each kind on
every other processor (started before its block, ended by process id
after it): additions, `pause`, a read and a write stream over buffers of
several sizes (the write streams' dirty lines go back to memory), and the
largest write stream on four processors only.

    tools/launch_factors.py build/linux/hexlab/hexlab [--cpu 14] [--time 0.5] [--factors repeat,aslr,...]
        [--layout-draws] [--no-store-bypass] [--routines A,B,...] [--text TEXT] [--json FILE]
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_benchmark import end_loops_on_terminate  # noqa: E402
from store_bypass_benchmark import without_store_bypass  # noqa: E402

ROUTINES = ["Tehex2dw", "v_htodw", "p_htodw", "mrvhtodw1", "mrvhtodw3", "cpp_loop"]
# The other processors' work, one kind a block: (name, loop's arguments, how many processors; 0: all others).
WORK = [("none", None, 0), ("adds", ["adds"], 0), ("pause", ["pause"], 0), ("read-64M", ["read", "65536"], 0),
        ("write-256K", ["write", "256"], 0), ("write-4M", ["write", "4096"], 0),
        ("write-64M", ["write", "65536"], 0), ("write-64M-on-4", ["write", "65536"], 4)]
LOOPS_SOURCE = r"""
#include <stdlib.h>
#include <string.h>
int main(int argc, char **argv) {
    if (!strcmp(argv[1], "adds")) {
        unsigned a = 1, b = 2, c = 3, d = 4;
        for (;;)
            __asm__ volatile("add $1,%0\n add $1,%1\n add $1,%2\n add $1,%3" : "+r"(a), "+r"(b), "+r"(c), "+r"(d));
    }
    if (!strcmp(argv[1], "pause"))
        for (;;)
            __asm__ volatile("pause");
    size_t size = (size_t)atol(argv[2]) << 10;
    volatile char *buffer = calloc(size, 1);
    unsigned sum = 0;
    for (;;)
        for (size_t at = 0; at < size; at += 64) {
            if (argv[1][0] == 'w')
                buffer[at]++;
            else
                sum += buffer[at];
            __asm__ volatile("" : : "r"(sum));
        }
}
"""
# The texts timed beside the one text, one set a launch, for the "texts" factor.
COMPANY = [[], ["9fA3c2E1"], ["9fA3"], ["9fA3c2E"]]
# Calls a sample, for the "calls" factor: short to long untimed passes.
CALLS = [250, 1000, 4000, 16000]
PRELOADS = ["", "/lib/i386-linux-gnu/libdl.so.2", "/lib/i386-linux-gnu/libutil.so.1",
            "/lib/i386-linux-gnu/libanl.so.1", "/lib/i386-linux-gnu/libz.so.1"]


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def launch(hexlab, arguments, path, pad=0, fixed=True, preload="", seed=1, only=None, placements=False,
           company=(), calls=None):
    """One launch of one process; per routine (and per placed copy, as
    "name@placement") its figure and its interval's half-width."""
    environment = dict(os.environ)
    environment["HEXLAB_PAD"] = "x" * pad
    if preload:
        environment["LD_PRELOAD"] = preload
    command = (["setarch", "-R"] if fixed else []) + [
        hexlab, "--only", ",".join(only or arguments.routines), "--no-default-texts", "--text", arguments.text,
        "--time", str(arguments.time), "--seed", str(seed), "--json", path] + arguments.single + (
            ["--cpu", str(arguments.cpu)] if arguments.cpu >= 0 else []) + (["--placements"] if placements else []) + [
                argument for text in company for argument in ("--text", text)] + (
                    ["--calls", str(calls)] if calls else [])
    subprocess.run(command, check=True, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   preexec_fn=without_store_bypass if arguments.no_store_bypass else None)
    with open(path) as file:
        document = json.load(file)
    figures, shares = {}, {}
    for result in document["results"]:
        if result["text"] != arguments.text or "cycles_per_call" not in result:
            continue
        cycles = result["cycles_per_call"]
        figures[result["routine"]] = (cycles["estimate"], (cycles["ci_high"] - cycles["ci_low"]) / 2)
        shares[result["routine"]] = lower_state_share(result)
        for copy in result.get("placements", []):
            placed = copy.get("cycles_per_call")
            if placed:
                figures[result["routine"] + "@" + copy["placement"]] = (
                    placed["estimate"], (placed["ci_high"] - placed["ci_low"]) / 2)
    document["lower_state_shares"] = shares
    return figures, document


def lower_state_share(result):
    """The share of a cell's kept samples below the midpoint of their 5th and
    95th percentiles: for a routine with two states of its own, how often it
    ran in the quicker one."""
    kept = sorted(value for value, keep in zip(result["net_ticks_per_call"], result["kept"]) if keep)
    if len(kept) < 20:
        return None
    middle = (kept[len(kept) // 20] + kept[-1 - len(kept) // 20]) / 2
    return sum(value < middle for value in kept) / len(kept)


def spread_percent(values):
    middle = statistics.median(values)
    return 100 * (max(values) - min(values)) / middle if middle else float("inf")


def levels(pairs):
    """The launches' figures cut into levels: sorted, a new level where a
    figure lies above its neighbour by more than four times the larger of
    their half-widths and by more than 1 %. Returns [(median, count)]."""
    ordered = sorted(pairs)
    groups = [[ordered[0]]]
    for previous, current in zip(ordered, ordered[1:]):
        gap = current[0] - previous[0]
        if gap > 4 * max(previous[1], current[1]) and gap > 0.01 * previous[0]:
            groups.append([])
        groups[-1].append(current)
    return [(statistics.median(value for value, _ in group), len(group)) for group in groups]


def levels_text(pairs):
    found = levels(pairs)
    if len(found) == 1:
        return "one level"
    return f"{len(found)} levels: " + ", ".join(f"{value:.2f} in {count}" for value, count in found)


def in_run_layout(document, text):
    """Per routine, how far the median of its rounds moves between the
    stack offsets and between the text offsets drawn for them (quarters of
    the page), as a spread in percent."""
    layouts = document.get("layout", {}).get("rounds")
    if not layouts:
        return {}
    found = {}
    for result in document["results"]:
        if result["text"] != text or "net_ticks_per_call" not in result:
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


def plans_of(arguments):
    repeats = range(arguments.launches)
    only = []
    for _ in range(max(1, arguments.launches // 2)):
        for name in arguments.routines:
            only += [dict(), dict(only=[name])]
    return {
        "repeat": [dict() for _ in repeats],
        "aslr": [dict(fixed=False) for _ in repeats],
        "env": [dict(pad=pad) for pad in range(0, 256, 16)],
        "stack-page": [dict(pad=pad) for pad in range(0, 4096, 256)],
        "library": [dict(preload=preload) for preload in PRELOADS],
        "seed": [dict(seed=seed) for seed in range(1, arguments.launches + 1)],
        "only": only,
        "code-offset": [dict(placements=True) for _ in repeats],
        "texts": [dict(company=texts) for _ in range(max(1, arguments.launches // 4)) for texts in COMPANY],
        "calls": [dict(calls=calls) for _ in range(max(1, arguments.launches // 4)) for calls in CALLS],
        "others": [dict(work=kind) for _ in range(3) for kind, _, _ in WORK
                   for _ in range(max(1, arguments.launches // 3))],
    }


class OthersWork:
    """A busy loop of one kind on each other processor, kept running while
    consecutive launches ask for the same kind and ended by process id."""

    def __init__(self, cpu):
        # The loops' program lives in a scratch folder of its own, whatever
        # folder the caller keeps.
        self.folder = tempfile.TemporaryDirectory()
        self.program = os.path.join(self.folder.name, "loops")
        source = self.program + ".c"
        with open(source, "w") as file:
            file.write(LOOPS_SOURCE)
        subprocess.run(["cc", "-O2", "-o", self.program, source], check=True)
        everyone = sorted(os.sched_getaffinity(0))
        self.processors = [processor for processor in everyone if processor != cpu][:len(everyone) - 1]
        self.kind, self.pids = "none", []

    def switch(self, kind):
        if kind == self.kind:
            return
        self.end()
        _, loop, count = next(row for row in WORK if row[0] == kind)
        for processor in self.processors[:count or None] if loop else []:
            child = subprocess.Popen([self.program] + loop, preexec_fn=lambda p=processor: os.sched_setaffinity(
                0, {p}))
            self.pids.append(child.pid)
        self.kind = kind
        time.sleep(0.5 if loop else 0)

    def end(self):
        # A loop leaves the list once ended, so that an end cut short by a
        # signal is finished by the next one.
        while self.pids:
            try:
                os.kill(self.pids[-1], signal.SIGKILL)
                os.waitpid(self.pids[-1], 0)
            except (ProcessLookupError, ChildProcessError):
                pass
            self.pids.pop()
        self.kind = "none"


def setting_label(factor, setting):
    """What a row's name says of its launches' setting, after the routine's, for the factors that
    set one per launch; None for the others."""
    if factor == "others":
        return setting["work"]
    if factor == "calls":
        return f"{setting['calls']} calls"
    if factor == "texts":
        return "+" + ("+".join(setting["company"]) or "nothing")
    return None


def rows_of(factor, figures, settings, routines):
    """Per row name, the (figure, half-width) of every launch that timed it, in the order of the
    routines and then of the settings as planned. For "only", each routine twice: beside the others
    and alone."""
    labels = [setting_label(factor, setting) for setting in settings]
    rows, places = {}, {}
    for found, setting, label in zip(figures, settings, labels):
        for name, pair in found.items():
            place = (routines.index(name.split("@")[0]), labels.index(label) if label else 0)
            if factor == "only":
                alone = setting.get("only")
                if alone and name != alone[0]:
                    continue
                name += " alone" if alone else " beside"
            if label:
                name += " " + label
            rows.setdefault(name, []).append(pair)
            places[name] = place
    return {name: rows[name] for name in sorted(rows, key=lambda name: (places[name], name))}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("hexlab")
    parser.add_argument("--cpu", type=int, default=14, help="-1: none, the program probes for the quietest")
    parser.add_argument("--time", type=float, default=0.5)
    parser.add_argument("--launches", type=int, default=10, help="for repeat, aslr, seed and code-offset")
    parser.add_argument("--factors", default="repeat,aslr,env,stack-page,library")
    parser.add_argument("--routines", default=",".join(ROUTINES))
    parser.add_argument("--layout-draws", action="store_true")
    parser.add_argument("--no-store-bypass", action="store_true",
                        help="every launch with speculative store bypass disabled")
    parser.add_argument("--text", default="ABCDEF01", help="the one text timed")
    parser.add_argument("--json", help="write every launch's figures here")
    arguments = parser.parse_args()
    end_loops_on_terminate()
    arguments.routines = arguments.routines.split(",")
    # One launch per process, where the program would otherwise start several.
    helped = subprocess.run([arguments.hexlab, "--help"], stdout=subprocess.PIPE, check=True).stdout
    arguments.single = ["--launches", "1"] if b"--launches" in helped else []
    plans = plans_of(arguments)
    results, state_shares = {}, {}
    loads = {}
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.json")
        others = OthersWork(arguments.cpu) if "others" in arguments.factors.split(",") else None
        try:
            for factor in arguments.factors.split(","):
                loads[factor] = [load_average()]
                figures, layouts, shares = [], [], []
                for settings in plans[factor]:
                    # The other processors' work is this loop's to start; the launch takes the rest.
                    settings = dict(settings)
                    work = settings.pop("work", "none")
                    if others:
                        others.switch(work)
                    found, document = launch(arguments.hexlab, arguments, path, **settings)
                    figures.append(found)
                    shares.append(document["lower_state_shares"])
                    if arguments.layout_draws:
                        layouts.append(in_run_layout(document, arguments.text))
                loads[factor].append(load_average())
                results[factor] = (rows_of(factor, figures, plans[factor], arguments.routines), layouts)
                state_shares[factor] = shares
        finally:
            if others:
                others.end()
    bypass = ", speculative store bypass disabled" if arguments.no_store_bypass else ""
    print(f"processor {arguments.cpu}, {arguments.time} s per launch, {arguments.text}{bypass}")
    print("per factor and row: launches, spread (max - min) / median, median half-width of a launch's own")
    print("interval, and the levels the launches fall into (apart by > 4 half-widths and > 1 %):")
    for factor, (rows, _) in results.items():
        print(f"{factor} (load average {loads[factor][0]} before, {loads[factor][1]} after):")
        for name, pairs in rows.items():
            values = [value for value, _ in pairs]
            within = statistics.median(width for _, width in pairs)
            print(f"  {name:28} {len(pairs):3} {spread_percent(values):7.2f}% "
                  f"{100 * within / statistics.median(values):6.2f}%  {levels_text(pairs)}")
    if arguments.layout_draws:
        print("within one launch: spread of the medians of the rounds grouped by stack / text offset quarter:")
        for factor, (_, layouts) in results.items():
            for name in arguments.routines:
                pairs = [layout[name] for layout in layouts if name in layout]
                if pairs:
                    print(f"  {factor:12} {name:14} stack {max(p[0] for p in pairs):5.2f}%"
                          f"  text {max(p[1] for p in pairs):5.2f}% (worst launch)")
    print("every launch (cycles):")
    for factor, (rows, _) in results.items():
        for name, pairs in rows.items():
            print(f"  {factor:12} {name:28} " + " ".join(f"{value:.2f}" for value, _ in pairs))
    print("every launch's share of samples in the lower state (below the midpoint of the 5th and 95th percentiles):")
    for factor, shares in state_shares.items():
        for name in arguments.routines:
            found = [share.get(name) for share in shares]
            print(f"  {factor:12} {name:16} " + " ".join("-" if share is None else f"{100 * share:.0f}%"
                                                       for share in found))
    if arguments.json:
        with open(arguments.json, "w") as file:
            json.dump({factor: {"load": loads[factor], "rows": rows} for factor, (rows, _) in results.items()},
                      file, indent=1)


if __name__ == "__main__":
    main()
