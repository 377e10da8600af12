#!/usr/bin/env python3
"""How far one run's figures can be trusted: runs hexlab and hexbench
alternately, first on the machine as it is ("idle"), then while busy loops
run on a few processors ("load"), then hexlab alone under setarch -R with
the environment padded by 0 to 240 bytes in 16-byte steps ("pads", Linux
only), and prints per contestant how far hexlab's figures for "ABCDEF01"
move from run to run (max - min over the median), the widest interval, in
how many runs the 95% interval holds the median of all the case's figures,
and hexbench's spread beside them. With --gbench PEER the Google Benchmark
peer (tools/build-gbench-peer) runs in turn with both in the idle and load
cases, and its spread stands beside hexlab's, against the goal that
hexlab's widest is below the peer's narrowest. Under load, every run whose
figure moved more than 1 % from the idle median should say in its header
that the machine was busy; the ones that do not are counted as
"unflagged". Where the header says which launches were run again because
the host slowed them, the count of runs that had one. The goals: within 0.5 % idle and over the pads, 1 % under load
(or flagged), at least 9 of 10 intervals holding the median, every run
within 10 s.

    tools/spread_benchmark.py build/linux/hexlab/hexlab build/linux/hexbench/hexbench
    tools/spread_benchmark.py --emulator wine build/win32/hexlab/hexlab.exe build/win32/hexbench/hexbench.exe
    options: --launches N (10), --cases idle,load (also "stores": a stream of stores over
             256 KiB on each other processor, confined to it, which holds the loop routines'
             short-text state away on the Zen 3 VM measured), --busy-loops N (8),
             --cpu N (hexlab's processor; by default hexlab probes for the quietest,
             and the load takes processors 0 up),
             --hexlab-arg=--time=2 (repeatable, passed on to hexlab),
             --gbench build/linux/tools/gbench_peer (the Google Benchmark peer),
             --against-arg=--reruns=0 (repeatable: hexlab with these arguments more, in turn
             with hexlab run by run, spreads side by side), --against-hexlab PATH (another
             program so, e.g. the build before a change),
             --keep DIR (keep every run's result file there, named by case and run, to look
             into a run that stood apart, and the peers' outputs beside them),
             --recorded (with --keep: run nothing, report what an earlier benchmark kept there,
             as far as each case went), --quiet-host (each run of the idle and pads cases
             once probes find the host quiet: tools/quiet_host.py)
"""
import argparse
import contextlib
import itertools
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_benchmark import end_loops_on_terminate  # noqa: E402
from launch_factors import OthersWork  # noqa: E402
from quiet_host import QuietHost  # noqa: E402

TEXT = "ABCDEF01"
PADS = range(0, 256, 16)


def hexlab_run(command, path):
    start = time.monotonic()
    subprocess.run(command + ["--json", path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return hexlab_figures(path, time.monotonic() - start)


def hexlab_figures(path, seconds):
    """What a run's result file says; `seconds` on the wall, or its own
    timing's for a recorded run."""
    with open(path) as file:
        document = json.load(file)
    if seconds is None:
        seconds = document["header"].get("seconds", 0)
    busy = document["header"].get("busy", {})
    figures = {}
    for result in document["results"]:
        if result["text"] == TEXT and "cycles_per_call" in result:
            cycles = result["cycles_per_call"]
            figures[result["routine"]] = (cycles["estimate"], cycles["ci_high"] - cycles["ci_low"],
                                          cycles["ci_low"], cycles["ci_high"],
                                          len(result.get("launches", {}).get("states", [])) > 1)
    plan = document["header"].get("launch_plan", {})
    reruns = document["header"].get("launch_reruns")
    return {"seconds": seconds, "busy": bool(busy.get("machine_busy")), "busy_share": busy.get("busy_share", 0),
            "figures": figures, "launches": document["header"].get("launches", {}).get("count", 1),
            "planned": plan.get("more_launches"),
            "reruns": len(reruns["reruns"]) if reruns else None,
            "kept_slowed": len(reruns["kept_slowed"]) if reruns else None}


def kept_output(path, output):
    """A peer's output as it printed it, beside the run's result file, so
    that a benchmark ended early can be reported from its folder."""
    with open(path, "wb") as file:
        file.write(output)
    return output


def hexbench_run(command, counts, path):
    report = kept_output(path, subprocess.run(command, check=True, stdin=subprocess.DEVNULL,
                                              stdout=subprocess.PIPE).stdout)
    hexbench_counts(report, counts)


def hexbench_counts(report, counts):
    for count, name in re.findall(r"^(-?\d+)\tcycles for  (\S+)", report.decode("latin-1"), re.M):
        counts.setdefault(name, []).append(int(count))


def gbench_run(command, times, path):
    """One launch of the Google Benchmark peer. Its real_time per iteration
    is taken, not its cpu_time: the time on the wall, with whatever the host
    did in it, is what hexlab's time-stamp counter counts too, and it is the
    "Time" Google Benchmark reports first; cpu_time would leave out the
    stretches the peer was descheduled, which hexlab's figure has to cope
    with itself."""
    output = kept_output(path, subprocess.run(command + ["--benchmark_format=json"], check=True,
                                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL).stdout)
    gbench_times(output, times)


def gbench_times(output, times):
    for benchmark in json.loads(output)["benchmarks"]:
        if benchmark.get("run_type", "iteration") == "iteration":
            times.setdefault(benchmark["name"], []).append(benchmark["real_time"])


def processors_for_load(count, mine):
    """Processors other than hexlab's, its sibling threads first; without a
    processor of hexlab's, the lowest ones."""
    if mine is None:
        return sorted(os.sched_getaffinity(0))[:count]
    try:
        with open(f"/sys/devices/system/cpu/cpu{mine}/topology/thread_siblings_list") as file:
            siblings = [int(part) for part in re.split(r"[,-]", file.read().strip()) if part]
    except OSError:
        siblings = []
    others = sorted(os.sched_getaffinity(0) - {mine})
    ordered = [cpu for cpu in siblings if cpu in others] + [cpu for cpu in others if cpu not in siblings]
    return ordered[:count]


def start_load(count, mine):
    """Busy loops, one per processor, each confined to its own; returns them
    so that they are ended by their process ids."""
    loops = []
    for cpu in processors_for_load(count, mine):
        code = f"import os\nos.sched_setaffinity(0, {{{cpu}}})\nwhile True:\n    pass\n"
        loops.append(subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL))
    return loops


def stop_load(loops):
    for loop in loops:
        os.kill(loop.pid, 9)
    for loop in loops:
        loop.wait()


def spread_percent(values):
    middle = statistics.median(values)
    return 100 * (max(values) - min(values)) / middle if middle else float("inf")


def padded(command, pad):
    """hexlab under setarch -R with `pad` bytes more in its environment."""
    return ["env", "HEXLAB_PAD=" + "x" * pad, "setarch", "-R"] + command


def load_average():
    with open("/proc/loadavg") as file:
        return " ".join(file.read().split()[:3])


def results_folder(keep):
    """Where the runs' result files go: the folder --keep names, else a
    scratch folder removed at the end."""
    if keep:
        os.makedirs(keep, exist_ok=True)
        return contextlib.nullcontext(keep)
    return tempfile.TemporaryDirectory()


@contextlib.contextmanager
def case_work(name, busy_loops, cpu):
    """The other processors' work a case runs under: busy loops for "load",
    store streams for "stores", none else. Yields how many loops, and ends
    them by process id on the way out."""
    loops = start_load(busy_loops, cpu) if name == "load" else []
    stores = OthersWork(-1 if cpu is None else cpu) if name == "stores" else None
    try:
        if stores:
            stores.switch("write-256K")
        yield len(stores.pids) if stores else len(loops)
    finally:
        stop_load(loops)
        if stores:
            stores.end()


def quiet_wait(quiet, name):
    """What a case calls before each run: the wait for a quiet host, except under the load it makes itself."""
    return quiet.wait if quiet and name != "load" else lambda: None


def run_case(name, hexlab, hexbench, peer, launches, busy_loops, cpu, folder, quiet=None):
    """With `quiet`, each run of the idle and pads cases after probes have found the host quiet."""
    runs, counts, times = [], {}, {}
    wait = quiet_wait(quiet, name)
    with case_work(name, busy_loops, cpu) as count:
        before = load_average()
        if name == "pads":
            for pad in PADS:
                wait()
                runs.append(hexlab_run(padded(hexlab, pad), os.path.join(folder, f"pad-{pad}.json")))
            return {"runs": runs, "counts": counts, "times": times, "loops": 0, "load": (before, load_average())}
        for launch in range(launches):
            wait()
            # Alternating, so that the programs meet the same states of the machine.
            base = os.path.join(folder, f"{name}-{launch}")
            runs.append(hexlab_run(hexlab, base + ".json"))
            hexbench_run(hexbench, counts, base + ".hexbench.txt")
            if peer:
                gbench_run(peer, times, base + ".gbench.json")
    return {"runs": runs, "counts": counts, "times": times, "loops": count, "load": (before, load_average())}


def recorded_case(name, folder):
    """A case as its kept files recorded it, as far as it went: the runs'
    own timings stand for the wall's, and the load is not known."""
    runs, counts, times = [], {}, {}
    bases = ((os.path.join(folder, f"pad-{pad}") for pad in PADS) if name == "pads" else
             (os.path.join(folder, f"{name}-{launch}") for launch in itertools.count()))
    for base in bases:
        if not os.path.exists(base + ".json"):
            break
        runs.append(hexlab_figures(base + ".json", None))
        for suffix, read, into in ((".hexbench.txt", hexbench_counts, counts), (".gbench.json", gbench_times, times)):
            if os.path.exists(base + suffix):
                with open(base + suffix, "rb") as file:
                    read(file.read(), into)
    return {"runs": runs, "counts": counts, "times": times, "loops": "?", "load": ("?", "?")} if runs else None


def run_pair(name, hexlab, against, launches, busy_loops, cpu, folder, quiet=None):
    """hexlab and hexlab with other arguments in turn, run by run, so that
    both meet the same states of the machine; no hexbench beside them."""
    runs = {"as given": [], "against": []}
    wait = quiet_wait(quiet, name)
    with case_work(name, busy_loops, cpu) as count:
        before = load_average()
        for launch in range(launches):
            wait()
            runs["as given"].append(hexlab_run(hexlab, os.path.join(folder, f"{name}-{launch}.json")))
            runs["against"].append(hexlab_run(against, os.path.join(folder, f"{name}-{launch}-b.json")))
    after = load_average()
    print(f"{name}: {count} busy loops; load average {before} before, {after} after")
    for which, case in runs.items():
        seconds = [run["seconds"] for run in case]
        reruns = [run["reruns"] for run in case]
        print(f"  {which}: hexlab took {min(seconds):.2f} to {max(seconds):.2f} s; "
              f"{sum(run['busy'] for run in case)} runs said the machine was busy"
              + (f"; {sum(count > 0 for count in reruns)} runs had a launch run again ("
                 + " ".join(map(str, reruns)) + f"), {sum(run['kept_slowed'] > 0 for run in case)} kept a slowed one"
                 if all(count is not None for count in reruns) else ""))
    routines = list(runs["as given"][0]["figures"])
    print(f"  {'contestant':24} {'spread':>8} {'against':>8} {'CI holds':>9} {'against':>8}")
    for routine in routines:
        row = f"  {routine:24}"
        holds = []
        for case in runs.values():
            values = [run["figures"][routine][0] for run in case]
            middle = statistics.median(values)
            holds.append(sum(run["figures"][routine][2] <= middle <= run["figures"][routine][3] for run in case))
            row += f" {spread_percent(values):7.2f}%"
        print(row + "".join(f" {count:5}/{launches:<3}" for count in holds))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("hexlab")
    parser.add_argument("hexbench")
    parser.add_argument("--emulator", default="", help="e.g. wine, for the Windows programs")
    parser.add_argument("--launches", type=int, default=10)
    parser.add_argument("--cases", default="idle,load,pads")
    parser.add_argument("--busy-loops", type=int, default=8)
    parser.add_argument("--cpu", type=int, default=None)
    parser.add_argument("--hexlab-arg", action="append", default=[])
    parser.add_argument("--gbench", metavar="PEER", help="the Google Benchmark peer, run beside hexlab")
    parser.add_argument("--against-arg", action="append", default=[],
                        help="run hexlab with these arguments more in turn with hexlab, run by run, and set "
                             "their spreads side by side (no hexbench), e.g. --against-arg=--reruns=0")
    parser.add_argument("--against-hexlab", metavar="PATH",
                        help="as --against-arg, another hexlab program (e.g. the build before a change)")
    parser.add_argument("--keep", metavar="DIR", help="keep every run's result file in DIR")
    parser.add_argument("--quiet-host", action="store_true",
                        help="take each run of the idle and pads cases (each pair with --against-*) only once "
                             "probes find the host quiet")
    parser.add_argument("--recorded", action="store_true",
                        help="run nothing: report the runs kept in --keep by an earlier benchmark, as far as each "
                             "case went (one ended by its process id, say)")
    arguments = parser.parse_args()
    if arguments.recorded and not arguments.keep:
        parser.error("--recorded needs --keep DIR, the folder the runs were kept in")
    end_loops_on_terminate()
    prefix = [arguments.emulator] if arguments.emulator else []
    pinned = ["--cpu", str(arguments.cpu)] if arguments.cpu is not None else []
    hexlab = prefix + [arguments.hexlab] + pinned + arguments.hexlab_arg
    hexbench = prefix + [arguments.hexbench]
    # A Linux program, run as it is under any emulator given for the others.
    peer = [arguments.gbench] if arguments.gbench else []
    quiet = QuietHost(arguments.hexlab, prefix=prefix) if arguments.quiet_host else None
    if arguments.against_arg or arguments.against_hexlab:
        against = (prefix + [arguments.against_hexlab] + pinned + arguments.hexlab_arg if arguments.against_hexlab
                   else hexlab) + arguments.against_arg
        print(f"{arguments.launches} runs per case of {' '.join(hexlab)} in turn with {' '.join(against)}")
        with results_folder(arguments.keep) as folder:
            for name in arguments.cases.split(","):
                run_pair(name, hexlab, against, arguments.launches, arguments.busy_loops,
                         arguments.cpu, folder, quiet)
        if quiet:
            print(quiet.summary())
        return
    cases = {}
    if arguments.recorded:
        for name in arguments.cases.split(","):
            case = recorded_case(name, arguments.keep)
            if case:
                cases[name] = case
    else:
        with results_folder(arguments.keep) as folder:
            for name in arguments.cases.split(","):
                cases[name] = run_case(name, hexlab, hexbench, peer, arguments.launches, arguments.busy_loops,
                                       arguments.cpu, folder, quiet)
    if quiet:
        print(quiet.summary())
    if not cases:
        sys.exit(f"spread_benchmark: no runs kept in {arguments.keep}")

    with open("/proc/loadavg") as file:
        load = " ".join(file.read().split()[:3])
    with_peer = any(case["times"] for case in cases.values())
    peers = "hexbench and the Google Benchmark peer" if with_peer else "hexbench"
    print(f"{arguments.launches} runs per case, alternating with {peers}; hexlab {' '.join(hexlab[1:]) or ''}; "
          f"load average at the end {load}")
    for name, case in cases.items():
        seconds = [run["seconds"] for run in case["runs"]]
        busy = sum(run["busy"] for run in case["runs"])
        print(f"{name}: {case['loops']} busy loops; load average {case['load'][0]} before, {case['load'][1]} after; "
              f"hexlab took {min(seconds):.2f} to {max(seconds):.2f} s; "
              f"{busy} runs said the machine was busy; busy rounds "
              + " ".join(f"{100 * run['busy_share']:.0f}%" for run in case["runs"]))
        print(f"  launches per run: " + " ".join(str(run["launches"]) for run in case["runs"]))
        if all(run["reruns"] is not None for run in case["runs"]):
            print(f"  launches run again (slowed by the host): "
                  f"{sum(run['reruns'] > 0 for run in case['runs'])} of {len(case['runs'])} runs had one, "
                  + " ".join(str(run["reruns"]) for run in case["runs"]) + "; runs that kept a slowed launch: "
                  f"{sum(run['kept_slowed'] > 0 for run in case['runs'])}")
        states = {routine: sum(run["figures"][routine][4] for run in case["runs"])
                  for routine in case["runs"][0]["figures"]}
        print("  runs naming states: " + (", ".join(f"{routine} {count}" for routine, count in states.items() if count)
                                          or "none"))
    idle = cases.get("idle")
    routines = list(next(iter(cases.values()))["runs"][0]["figures"])
    heading = f"{'contestant':16}"
    for name in cases:
        heading += f" {name + ' spread':>12}"
        if cases[name]["times"]:
            heading += f" {'gbench spread':>13}"
        heading += f" {'widest CI':>9} {'CI holds':>8}"
        if name != "idle" and idle:
            heading += f" {'off >1%':>7} {'unflagged':>9}"
    heading += f" {'hexbench spread (' + ','.join(cases) + ')':>26}"
    print(heading)
    for routine in routines:
        row = f"{routine:16}"
        quiet = statistics.median(run["figures"][routine][0] for run in idle["runs"]) if idle else None
        for name, case in cases.items():
            values = [run["figures"][routine][0] for run in case["runs"]]
            widths = [run["figures"][routine][1] for run in case["runs"]]
            middle = statistics.median(values)
            holds = sum(run["figures"][routine][2] <= middle <= run["figures"][routine][3] for run in case["runs"])
            row += f" {spread_percent(values):11.2f}%"
            if case["times"]:
                times = case["times"].get(routine)
                row += f" {spread_percent(times):12.2f}%" if times else f" {'-':>13}"
            row += f" {max(widths):9.3f} {holds:4}/{len(values):<3}"
            if name != "idle" and idle:
                off = [run for run in case["runs"] if abs(run["figures"][routine][0] / quiet - 1) > 0.01]
                row += f" {len(off):7} {sum(not run['busy'] for run in off):9}"
        counts = [case["counts"].get(routine) for case in cases.values()]
        if all(counts):
            row += "   " + ", ".join(f"{spread_percent(values):.1f}%" for values in counts)
        print(row)
    for name, case in cases.items():
        common = [routine for routine in routines if routine in case["times"]]
        if common:
            widest = max(spread_percent([run["figures"][routine][0] for run in case["runs"]]) for routine in common)
            narrowest = min(spread_percent(case["times"][routine]) for routine in common)
            print(f"{name}: hexlab widest spread {widest:.2f} % against Google Benchmark's narrowest "
                  f"{narrowest:.2f} %: goal {'met' if widest < narrowest else 'not met'}")
    units = "estimate in cycles; the peer's real_time in ns" if with_peer else "estimate in cycles"
    print(f"every launch, in order ({units}):")
    for name, case in cases.items():
        for routine in routines:
            print(f"  {name:5} {routine:16} " + " ".join(f"{run['figures'][routine][0]:.2f}" for run in case["runs"]))
        for routine, values in case["counts"].items():
            print(f"  {name:5} hexbench {routine:16} " + " ".join(str(value) for value in values))
        for routine, values in case["times"].items():
            print(f"  {name:5} gbench {routine:16} " + " ".join(f"{value:.3f}" for value in values))


if __name__ == "__main__":
    main()
