#!/usr/bin/env python3
"""hexlab --launches: the measurement in fresh processes of the program, their
figures joined in the result files; a launch that dies or a run that is
interrupted ends the run with a line and a code that say so, leaves no
launch running, no result file written and no file of its own behind.

usage: lab_launches_test.py SCENARIO COMMAND...   (the program, after any emulator)
"""

import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time

TIMEOUT = 120
PRECIOUS = b"precious\n"
# A seed no other run uses, to tell this test's launches among all
# processes, those of its other scenarios running beside it included.
MARKER = str(4000000000 + os.getpid())
# Long enough to be stopped in the middle of its first launch.
LONG = ["--samples", "600", "--calls", "20000", "--seed", MARKER, "--launches", "3"]


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def windows(command):
    return command[-1].endswith(".exe")


def own_environment(folder):
    """Temporary files in a folder of the test's own, to see that none is left."""
    environment = dict(os.environ)
    temporary = os.path.join(folder, "tmp")
    os.makedirs(temporary, exist_ok=True)
    environment["TMPDIR"] = temporary
    return environment, temporary


def launches_running():
    """Process ids of this test's launches: their command lines name the hand-back and the marker."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                arguments = file.read().split(b"\0")
        except OSError:
            continue
        if b"--launch-hand-back" in arguments and MARKER.encode() in arguments:
            found.append(int(entry))
    return found


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.02)
    sys.exit("FAIL: waited in vain for " + what)


def prepare(folder):
    with open(os.path.join(folder, "keep.csv"), "wb") as file:
        file.write(PRECIOUS)


def check_untouched(folder, temporary, name):
    check(sorted(os.listdir(folder)) == ["keep.csv", "tmp"], f"{name}: files left behind: {os.listdir(folder)}")
    with open(os.path.join(folder, "keep.csv"), "rb") as file:
        check(file.read() == PRECIOUS, f"{name}: keep.csv changed")
    if not windows(sys.argv[2:]):  # Wine keeps a temporary folder of its own
        check(os.listdir(temporary) == [], f"{name}: launch files left: {os.listdir(temporary)}")
    left = launches_running()
    check(left == [], f"{name}: launches still running: {left}")


def results(command, folder):
    """Three launches: each one's figures, processor and level in the JSON, the
    launch of each round in the CSV, and the files of the launches gone."""
    environment, temporary = own_environment(folder)
    result = subprocess.run(command + ["--launches", "3", "--time", "0.3", "--only", "mrvhtodw3,v_htodw",
                                       "--no-default-texts", "--text", "ABCDEF01", "--json", "run.json", "--csv",
                                       "run.csv"], cwd=folder, env=environment, capture_output=True,
                            timeout=TIMEOUT)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
    table = result.stdout.decode("latin-1")
    check("launches:" in table and "launch 3:" in table, "table header lacks the launches")
    check("launches of v_htodw on \"ABCDEF01\":" in table, "table foot lacks the figures per launch")
    with open(os.path.join(folder, "run.json")) as file:
        document = json.load(file)
    launches = document["header"]["launches"]
    check(launches["count"] == 3 and len(launches["per_launch"]) == 3, f"JSON launches {launches}")
    first_rounds = [entry["first_round"] for entry in launches["per_launch"]]
    rounds = [entry["rounds"] for entry in launches["per_launch"]]
    check(first_rounds == [0, rounds[0], rounds[0] + rounds[1]], f"JSON first rounds {first_rounds} of {rounds}")
    check(len(document["header"]["calibration"]["samples"]) == sum(rounds), "JSON: rounds of all launches")
    # The launches' processor time together, where their rounds were long enough to say.
    work = document["header"]["other_work"]
    check(work is None or (work["processors_busy"] >= 0 and 0 < work["own_share"] <= 1 and
                           work["machine_busy"] == (work["other_processors"] > 0 and
                                                      work["processors_busy"] >= work["other_processors"] / 2)),
          f"JSON other_work {work}")
    for entry in document["results"]:
        figures = entry["launches"]["cycles_per_call"]
        check(len(figures) == 3 and all(figure > 0 for figure in figures), f"{entry['routine']}: {figures}")
        states = entry["launches"]["states"]
        check(sum(state["launches"] for state in states) == entry["launches"]["counted"] and
              all(min(figures) <= state["cycles_per_call"] <= max(figures) for state in states),
              f"{entry['routine']}: states {states} of {figures}")
        cycles = entry["cycles_per_call"]
        check(cycles["ci_low"] <= cycles["estimate"] <= cycles["ci_high"], f"{entry['routine']}: interval")
        # The figure is the mean of the launches' own figures (like with like:
        # each in its launch's calibration), up to the rounding of its trip
        # through the pooled calibration's ticks.
        slack = 1e-9 * max(figures)
        check(min(figures) - slack <= cycles["estimate"] <= max(figures) + slack,
              f"{entry['routine']}: figure over launches {cycles['estimate']} of {figures}")
        check(len(entry["raw_ticks"]) == sum(rounds), f"{entry['routine']}: samples of all launches")
        # Each round's launch, from 0, in the order of the rounds.
        expected = [launch for launch, count in enumerate(rounds) for _ in range(count)]
        check(entry["launch"] == expected, f"{entry['routine']}: rounds' launches {entry['launch']} of {rounds}")
    # Every launch takes the first one's calls per sample, so their samples pool.
    with open(os.path.join(folder, "run.csv")) as file:
        rows = [line.split(",") for line in file if not line.startswith("#")]
    launch_column = [field.strip() for field in rows[0]].index("launch")
    seen = {row[launch_column].strip() for row in rows[1:] if row[0] == "v_htodw"}
    check(seen == {"1", "2", "3"}, f"CSV launches {seen}")
    if not windows(command):
        check(os.listdir(temporary) == [], f"launch files left: {os.listdir(temporary)}")
    # Placed copies pool over the launches as the routines do: every launch's
    # rounds, each copy sampled in every other round of each.
    result = subprocess.run(command + ["--launches", "2", "--time", "0.3", "--only", "mrvhtodw3", "--placements",
                                       "--no-default-texts", "--text", "ABCDEF01", "--json", "placed.json"],
                            cwd=folder, env=environment, capture_output=True, timeout=TIMEOUT)
    check(result.returncode == 0, f"--placements: exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "placed.json")) as file:
        document = json.load(file)
    rounds = [entry["rounds"] for entry in document["header"]["launches"]["per_launch"]]
    for entry in document["results"]:
        check(len(entry["raw_ticks"]) == sum(rounds) and len(entry["launch"]) == sum(rounds),
              f"--placements: {entry['routine']}'s rounds")
        for copy in entry["placements"]:
            check(sum(rounds) // 2 - 2 <= len(copy["raw_ticks"]) <= sum(rounds) // 2 + 2,
                  f"--placements: copy {copy['placement']}: {len(copy['raw_ticks'])} samples of {rounds} rounds")


def stopped(command, folder, how):
    """The first launch killed, or the run interrupted, while that launch runs."""
    environment, temporary = own_environment(folder)
    prepare(folder)
    process = subprocess.Popen(command + LONG + ["--csv", "keep.csv", "--json", "new.json"], cwd=folder,
                               env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    launch = wait_for(launches_running, "the first launch")[0]
    time.sleep(0.2)
    if how == "killed":
        os.kill(launch, signal.SIGKILL)
    elif isinstance(how, tuple):  # a signal to the launch alone
        os.kill(launch, how[1])
    else:
        process.send_signal(how)
    stdout, stderr = process.communicate(timeout=TIMEOUT)
    lines = stderr.decode("latin-1").splitlines()
    check(len(lines) == 1 and lines[0].startswith("hexlab: "), f"{how}: not one error line: {lines}")
    if how == "killed":
        check(process.returncode == 1, f"killed launch: exit code {process.returncode}")
        check("launch 1 of 3" in lines[0], f"killed launch: the line does not name it: {lines[0]}")
    elif isinstance(how, tuple):
        # An interrupt of the launch is the run's: the same code, and said so.
        check(process.returncode == 128 + how[1], f"{how}: exit code {process.returncode}")
        check("launch 1 of 3 was interrupted" in lines[0] and "no result file" in lines[0], f"{how}: {lines[0]}")
    else:
        check(process.returncode == 128 + how, f"{how}: exit code {process.returncode}")
        check("interrupted" in lines[0] and "no result file" in lines[0], f"{how}: {lines[0]}")
    check(stdout == b"", f"{how}: a table was written")
    check_untouched(folder, temporary, str(how))


def killed(command, folder):
    stopped(command, folder, "killed")


def interrupted(command, folder):
    # Wine makes a Ctrl-C of SIGINT, and has no SIGTERM to handle.
    for how in [signal.SIGINT] + ([] if windows(command) else [signal.SIGTERM]):
        for entry in os.listdir(folder):
            if entry != "tmp":
                os.remove(os.path.join(folder, entry))
        stopped(command, folder, how)
    if not windows(command):
        for how in [("launch", signal.SIGINT), ("launch", signal.SIGTERM)]:
            for entry in os.listdir(folder):
                if entry != "tmp":
                    os.remove(os.path.join(folder, entry))
            stopped(command, folder, how)


def launch_folder(launch):
    """The folder of a launch's hand-back, from its command line."""
    with open(f"/proc/{launch}/cmdline", "rb") as file:
        arguments = file.read().split(b"\0")
    hand_back = arguments[arguments.index(b"--launch-hand-back") + 1].decode()
    return os.path.dirname(hand_back.replace("\\", "/"))


def private_folder(command, folder):
    """Every file of the launches in a folder made fresh for the run, that
    only its user may enter, with a name nobody can foretell; a link planted
    where the launches' files once went (the temporary folder, named by the
    run's process id) is never followed."""
    environment, temporary = own_environment(folder)
    prepare(folder)
    target = os.path.join(folder, "keep.csv")
    process = subprocess.Popen(command + LONG, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if not windows(command):
        for launch in range(1, 4):
            for suffix in ("json", "err"):
                os.symlink(target, os.path.join(temporary, f"hexlab-{process.pid}-0-launch-{launch}.{suffix}"))
    launch = wait_for(launches_running, "the first launch")[0]
    where = launch_folder(launch)
    if not windows(command):
        check(os.path.dirname(where) == temporary, f"launch files in {where}, not in {temporary}")
        check(os.path.basename(where).startswith("hexlab-launches-"), f"launch folder {where}")
        mode = os.lstat(where).st_mode
        check(stat.S_ISDIR(mode) and stat.S_IMODE(mode) == 0o700, f"launch folder mode {oct(mode)}")
    process.send_signal(signal.SIGINT)
    process.communicate(timeout=TIMEOUT)
    if not windows(command):
        check(not os.path.exists(where), f"{where} left behind")
        for name in os.listdir(temporary):
            check(os.path.islink(os.path.join(temporary, name)), f"{name} left in the temporary folder")
    with open(target, "rb") as file:
        check(file.read() == PRECIOUS, "a planted link's target changed")


def run_killed(command, folder):
    """The run killed with SIGKILL while its first launch runs: the launch ends
    with it (no launch runs on at raised priority to the end of its share),
    and the next run removes the files the killed one left."""
    environment, temporary = own_environment(folder)
    process = subprocess.Popen(command + LONG, cwd=folder, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(launches_running, "the first launch")
    time.sleep(0.2)
    os.kill(process.pid, signal.SIGKILL)
    process.wait(timeout=TIMEOUT)
    deadline = time.monotonic() + 10
    while launches_running() and time.monotonic() < deadline:
        time.sleep(0.05)
    left = launches_running()
    check(left == [], f"launches still running after their run was killed: {left}")
    if windows(command):
        return
    check(os.listdir(temporary) != [], "the killed run left nothing to clean")
    again = subprocess.run(command + ["--launches", "2", "--time", "0.1", "--only", "v_htodw", "--no-default-texts",
                                      "--text", "AB"], cwd=folder, env=environment, capture_output=True,
                           timeout=TIMEOUT)
    check(again.returncode == 0, f"the next run: exit code {again.returncode}: {again.stderr!r}")
    check(os.listdir(temporary) == [], f"the killed run's files left: {os.listdir(temporary)}")


def launch_options(command, folder):
    """The options a run gives its launches, given by a user, a script or a
    launch's environment forged: exit code 2 and one line, before anything is
    timed or written."""
    prepare(folder)
    environment = dict(os.environ)
    forged = dict(environment, HEXLAB_LAUNCH="1 0123456789abcdef0123456789abcdef")
    cases = [
        (["--launch-hand-back", "keep.csv"], environment),
        (["--launch-hand-back", "keep.csv"], forged),
        (["--launch-of", "7"], environment),
        (["--launch-number", "3"], environment),
        (["--launch-calls-from", "keep.csv"], environment),
        (["--launch-checks", "at:0x10000,fnv1a64:0/fnv1a64:0=ok"], environment),
    ]
    for arguments, environment in cases:
        result = subprocess.run(command + ["--samples", "2"] + arguments, cwd=folder, env=environment,
                                capture_output=True, timeout=TIMEOUT)
        lines = result.stderr.decode("latin-1").splitlines()
        name = " ".join(arguments) + (" (forged)" if "HEXLAB_LAUNCH" in environment else "")
        check(result.returncode == 2, f"{name}: exit code {result.returncode}: {lines}")
        check(len(lines) == 1 and "--launch" in lines[0], f"{name}: {lines}")
        check(result.stdout == b"", f"{name}: a table was written")
        with open(os.path.join(folder, "keep.csv"), "rb") as file:
            check(file.read() == PRECIOUS, f"{name}: keep.csv changed")


def planned(command, folder):
    """Without --launches, a pilot of three plans the rest, and the header
    says so; --precision goes on past them until its intervals are narrow
    enough or the time cap stops it, and says which."""
    environment, _ = own_environment(folder)
    short = ["--only", "mrvhtodw3,v_htodw", "--no-default-texts", "--text", "ABCDEF01", "--json", "run.json"]
    for extra, met in (([], None), (["--precision", "90"], True), (["--precision", "0.001", "--time-cap", "2"], False)):
        result = subprocess.run(command + short + ["--time", "0.3"] + extra, cwd=folder, env=environment,
                                capture_output=True, timeout=TIMEOUT)
        check(result.returncode == 0, f"{extra}: exit code {result.returncode}: {result.stderr!r}")
        table = result.stdout.decode("latin-1")
        check("launch plan:" in table and "planned: a pilot of 3 launches" in table, f"{extra}: no plan line")
        with open(os.path.join(folder, "run.json")) as file:
            document = json.load(file)
        plan = document["header"]["launch_plan"]
        count = document["header"]["launches"]["count"]
        check(plan["planned"] and plan["pilot_launches"] == 3 and
              count == 3 + plan["more_launches"] + plan["precision_launches"], f"{extra}: {plan}, {count} launches")
        if met is None:
            check(plan["precision_percent"] == 0 and plan["precision_launches"] == 0, f"no precision asked: {plan}")
            continue
        check(plan["precision_met"] == met and plan["time_cap_reached"] == (not met), f"{extra}: {plan}")
        check(("NOT met" in table) == (not met), f"{extra}: the plan line does not say whether it was met")
    refused = subprocess.run(command + ["--precision", "1", "--launches", "1"], cwd=folder, env=environment,
                             capture_output=True, timeout=TIMEOUT)
    check(refused.returncode == 2, f"--precision with --launches 1: exit code {refused.returncode}")


SCENARIOS = {"results": results, "killed": killed, "interrupted": interrupted, "planned": planned,
             "private-folder": private_folder, "run-killed": run_killed, "launch-options": launch_options}


def main():
    scenario, command = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory() as folder:
        SCENARIOS[scenario](command, folder)
    print("ok")


if __name__ == "__main__":
    main()
