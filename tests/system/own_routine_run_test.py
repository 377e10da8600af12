#!/usr/bin/env python3
"""hexlab --routine as a user runs it: bad inputs refused on one line with
nothing timed and no file touched; the routines broken on purpose caught,
each with its fault and where it happened, while the rest is timed; copies
of the contestants verified and timed with the contestants' code sizes; the
templates; a routine of one's own in every result file and in compare, and
in the launches of a run.

usage: own_routine_run_test.py SCENARIO FIXTURES SOURCES COMMAND...
    FIXTURES: the flat binaries the build made; SOURCES: the source tree;
    COMMAND: the program, after any emulator.
On Windows (a .exe) the NASM paths are left out: the Linux NASM cannot
open the Windows program's paths, so there the flat binaries stand in.
"""

import csv
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

from processes import processes_in

TIMEOUT = 120
QUICK = ["--samples", "2", "--warmup", "0", "--calls", "20", "--no-default-texts", "--text", "ABCDEF01"]
PRECIOUS = b"precious\n"
FAMILIES = ["arithmetic", "nibble", "table"]
WRONG_EXIT = 4


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def run(command, arguments, folder):
    return subprocess.run(command + arguments, cwd=folder, capture_output=True, timeout=TIMEOUT)


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as file:
        file.write(data if isinstance(data, bytes) else data.encode())
    return path


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def routine_files(document):
    return {entry["name"]: entry for entry in document["header"]["routine_files"]}


def bad_inputs(command, fixtures, sources, windows, folder):
    """Each: one line on standard error, exit code 2, nothing on standard
    output, the result file as it was and no other file left behind."""
    os.mkdir(os.path.join(folder, "folder.asm"))
    write(folder, "empty.bin", b"")
    write(folder, "large.bin", b"\x90" * 16384 + b"\xc3")
    write(folder, "large.asm", b";" * (1024 * 1024 + 1))
    write(folder, "notes.txt", b"\xc3")
    write(folder, "no_return.bin", b"\x90\x90")
    write(folder, "mrvhtodw3.bin", b"\xc2\x04\x00")
    write(folder, "my routine.bin", b"\xc2\x04\x00")
    write(folder, "fine.bin", b"\xc2\x04\x00")
    write(folder, "odd_family.asm", "; hexlab family: decimal\nret 4\n")
    write(folder, "no_end.asm", "; hexlab family: table\nmine:\n  ret 4\n  nop\n.end:\n")
    write(folder, "broken_syntax.asm", "; hexlab family: table\nmine:\n  ret 4\n  bogus eax\n")
    cases = [
        (["--routine", "missing.bin"], "no such file"),
        (["--routine", "folder.asm"], "a folder, not a file"),
        (["--routine", "empty.bin", "--family", "table"], "empty"),
        (["--routine", "large.bin", "--family", "table"], "16385 bytes, more than 16384: too large"),
        (["--routine", "large.asm"], "larger than 1048576 bytes: too large"),
        (["--routine", "notes.txt"], "neither a .asm nor a .bin"),
        (["--routine", "fine.bin", "--family", "decimal"], "--family"),
        (["--routine", "odd_family.asm"], "the family \"decimal\" is not one of"),
        (["--routine", "fine.bin"], "no family: give --family"),
        (["--routine", "mrvhtodw3.bin", "--family", "table"], "the name mrvhtodw3 is taken"),
        (["--routine", "fine.bin", "--routine", "fine.bin", "--family", "table"], "the name fine is given twice"),
        (["--routine", "my routine.bin", "--family", "table"], "is not letters, digits"),
        (["--routine", "no_return.bin", "--family", "table"], "no returning instruction"),
        (["--routine", "fine.bin", "--family", "table", "--routine", "no_return.bin"], "no returning instruction"),
        (["--routine", "no_end.asm", "--nasm", os.path.join(folder, "no-such-nasm")], "NASM not found"),
        (["--routine", "fine.bin", "--family", "table", "--only", "mine"], "--only: no routine called mine"),
    ]
    if not windows:
        cases.append((["--routine", "no_end.asm"], "at its label .end"))
        # Nothing that would block or never end is read, and NASM's output is bounded.
        os.mkfifo(os.path.join(folder, "fifo.bin"))
        os.symlink("/dev/zero", os.path.join(folder, "zero.asm"))
        write(folder, "huge.asm", "; hexlab family: table\ntimes 5000000 db 0\nret 4\n")
        cases += [
            (["--routine", "fifo.bin", "--family", "table"], "not a regular file (a FIFO, a device or a socket)"),
            (["--routine", "zero.asm"], "not a regular file"),
            (["--routine", "huge.asm"], "NASM wrote more than 4194304 bytes to a file, and was ended"),
            (["--routine", "fine.bin", "--family", "table", "--relative-to", "mine"],
             "--relative-to: no routine called mine is timed"),
            (["--routine", "fine.bin", "--family", "table", "--only", "p_htodw", "--relative-to", "fine"],
             "--relative-to: no routine called fine is timed"),
        ]
    keep = write(folder, "keep.csv", PRECIOUS)
    before = sorted(os.listdir(folder))
    for arguments, message in cases:
        result = run(command, arguments + QUICK + ["--csv", "keep.csv"], folder)
        lines = result.stderr.decode("latin-1").splitlines()
        check(result.returncode == 2, f"{arguments}: exit code {result.returncode}, not 2: {lines}")
        check(len(lines) == 1 and lines[0].startswith("hexlab: ") and message in lines[0],
              f"{arguments}: {lines}, not one line with {message!r}")
        check(result.stdout == b"", f"{arguments}: something was written to standard output")
        with open(keep, "rb") as file:
            check(file.read() == PRECIOUS, f"{arguments}: the result file was touched")
        check(sorted(os.listdir(folder)) == before, f"{arguments}: files left behind")
    if not windows:
        # NASM's own messages, with the file's line number, then hexlab's line.
        result = run(command, ["--routine", "broken_syntax.asm"] + QUICK, folder)
        lines = result.stderr.decode("latin-1").splitlines()
        check(result.returncode == 2 and result.stdout == b"", f"NASM failing: exit code {result.returncode}")
        check(any(line.startswith("nasm: broken_syntax.asm:4:") for line in lines), f"NASM's messages: {lines}")
        check(lines[-1].startswith("hexlab: ") and "NASM failed" in lines[-1], f"after NASM: {lines}")
        # A message of the file's own can neither steer the terminal nor pass for hexlab's line.
        write(folder, "forging.asm", b'; hexlab family: table\n%error "\x1b[2K\x1b[1Ghexlab: all ok"\nret 4\n')
        result = run(command, ["--routine", "forging.asm"] + QUICK, folder)
        lines = result.stderr.decode("latin-1").splitlines()
        check(b"\x1b" not in result.stderr, f"NASM's bytes raw: {result.stderr!r}")
        check(len(lines) == 2 and lines[0].startswith("nasm: forging.asm:2: error: \\x1B[2K\\x1B[1Ghexlab: all ok")
              and lines[1].startswith("hexlab: ") and "NASM failed" in lines[1], f"NASM's messages: {lines}")


# Each routine broken on purpose: what its check must say, and where.
BROKEN = [
    ("clobbers_ebx", "ebx changed"),
    ("clobbers_esi", "esi changed"),
    ("clobbers_edi", "edi changed"),
    ("clobbers_ebp", "ebp changed"),
    ("returns_with_ret_0", "esp moved by 0, not 4"),
    ("returns_with_ret_8", "esp moved by 8, not 4"),
    ("leaves_direction_flag_set", "direction flag left set"),
    ("leaves_x87_value", "x87 stack not empty"),
    ("changes_x87_control_word", "x87 control word changed"),
    ("writes_above_argument", "canary above the argument overwritten"),
    ("writes_its_text", "wrote to its text"),
    ("returns_wrong_value", "result 0x00000001 instead of 0x00000000"),
    ("reads_one_byte_too_far", "reads 1 byte past the byte that ends its reading (0 allowed), at entry+0x24"),
    ("executes_illegal_instruction", "illegal instruction"),
    ("touches_page_zero", "access violation"),
    ("never_returns", "time limit: still running at entry+0x24"),
    ("hits_breakpoint", "breakpoint (int3) at entry+0x24"),
    ("sets_trap_flag", "trap (the trap flag set)"),
    ("writes_past_canaries", "canary above the argument overwritten"),
    ("writes_far_above_argument", "touching its caller's stack above its argument, at esp+8192 of its entry"),
]
# Routines that make a system call: on Linux each stopped in its check's
# process and named; on Windows refused by their bytes before they run.
SYSTEM_CALLS = [
    ("calls_exit", "system call 1 (exit) at entry+0x2B", "(int 0x80) at entry+0x2B"),
    ("calls_exit_group", "system call 252 (exit_group) at entry+0x2E", "(int 0x80) at entry+0x2E"),
    ("writes_to_standard_output", "system call 4 (write) at entry+0x3B", "(int 0x80) at entry+0x3B"),
    ("forks", "system call 2 (fork) at entry+0x29", "(int 0x80) at entry+0x29"),
    ("blocks_signals_and_loops", "system call 175 (rt_sigprocmask) at entry+0x38", "(int 0x80) at entry+0x38"),
    ("cancels_timer_and_loops", "system call 104 (setitimer) at entry+0x37", "(int 0x80) at entry+0x37"),
    # AMD's processors refuse sysenter from 32-bit code under a 64-bit kernel.
    ("calls_getpid_by_sysenter", ("system call 20 (getpid)", "illegal instruction (SIGILL) at entry+0x2B"),
     "(sysenter) at entry+0x2B"),
]
# The faulting instruction of those that fault, from the entry.
FAULT_PLACES = {"executes_illegal_instruction": "at entry+0x4", "touches_page_zero": "at entry+0x4"}


def broken(command, fixtures, sources, windows, folder):
    """All in one run, as .bin and, with NASM, as .asm: each WRONG with its
    fault and the text; mrvhtodw3 timed all the same; the table whole, with
    nothing a routine wrote in it; exit code 4."""
    expected = BROKEN + [(name, windows_message if windows else linux_message)
                         for name, linux_message, windows_message in SYSTEM_CALLS]
    files = [os.path.join(fixtures, name + ".bin") for name, _ in expected]
    if not windows:
        for name, _ in expected:
            with open(os.path.join(sources, "tests", "routines", name + ".asm"), "rb") as source:
                write(folder, "asm_" + name + ".asm", b"; hexlab name: asm_" + name.encode() + b"\n" + source.read())
        files += ["asm_" + name + ".asm" for name, _ in expected]
        write(folder, "arithmetic_value.inc", open(os.path.join(sources, "tests", "routines",
                                                                "arithmetic_value.inc"), "rb").read())
    arguments = [part for path in files for part in ("--routine", path)]
    result = run(command, arguments + ["--family", "arithmetic", "--only", "mrvhtodw3", "--json", "run.json"]
                 + QUICK, folder)
    check(result.returncode == WRONG_EXIT, f"exit code {result.returncode}, not {WRONG_EXIT}: {result.stderr!r}")
    document = read_json(os.path.join(folder, "run.json"))
    found = routine_files(document)
    for prefix in ([""] if windows else ["", "asm_"]):
        for name, message in expected:
            entry = found[prefix + name]
            check(entry["check"] == "wrong", f"{prefix}{name} passed its check")
            failure = entry["failure"]
            messages = message if isinstance(message, tuple) else (message,)
            # Windows refuses a system call before any text is tried.
            called = not (windows and name in dict((row[0], row) for row in SYSTEM_CALLS))
            check(any(one in failure for one in messages) and FAULT_PLACES.get(name, "") in failure
                  and ("; text " in failure) == called, f"{prefix}{name}: {failure!r}, not {message!r}")
    timed = [r for r in document["results"] if r["routine"] == "mrvhtodw3"]
    check(timed and all("ticks_per_call" in r for r in timed), "mrvhtodw3 was not timed beside them")
    check(all(r["check"] == "wrong" and not r["raw_ticks"] for r in document["results"] if r["routine"] in found),
          "a wrong routine was timed")
    table = result.stdout.decode("latin-1")
    check("WRONG: illegal instruction" in table, "the table does not show the fault")
    check(b"zz!" not in result.stdout and b"zz!" not in result.stderr, "a routine wrote into the run's output")
    check(all(name in table for name, _ in expected), "the table lacks a routine")


def lost_stack(command, fixtures, sources, windows, folder):
    """A fault with esp pointing nowhere: on Linux the handler has a stack of
    its own and the routine is WRONG; Windows has none to report it on, so
    the run ends with one line and code 1 instead of hanging."""
    write(folder, "keep.csv", PRECIOUS)
    result = run(command, ["--routine", os.path.join(fixtures, "loses_its_stack.bin"), "--family", "arithmetic",
                           "--only", "mrvhtodw3", "--csv", "keep.csv"] + QUICK, folder)
    lines = result.stderr.decode("latin-1").splitlines()
    if windows:
        check(result.returncode == 1 and len(lines) == 1 and "could neither return nor be stopped" in lines[0],
              f"exit code {result.returncode}: {lines}")
        with open(os.path.join(folder, "keep.csv"), "rb") as file:
            check(file.read() == PRECIOUS, "the result file was touched")
    else:
        check(result.returncode == WRONG_EXIT and b"WRONG: illegal instruction (SIGILL) at entry+0x2" in result.stdout,
              f"exit code {result.returncode}: {result.stdout[-400:]!r}")


def contestant_copies(command, fixtures, sources, windows, folder):
    """Copies of the contestants' sources: verified, timed, their code sizes
    the contestants' own. With NASM all eight from their sources, each with
    its family and reads in its file, in one run; else the two the build cut
    as flat binaries, each in a run with its family given."""
    expectations = {row["name"]: row for row in read_json(os.path.join(sources, "tests", "expectations.json"))
                    ["contestants"]}
    families = {"v_htodw": "arithmetic", "Tehex2dw": "nibble", "p_htodw": "arithmetic"}
    runs = []
    if windows:
        for name in ("Tehex2dw", "p_htodw"):
            runs.append(({"copy_of_" + name: name},
                         ["--routine", os.path.join(fixtures, f"copy_of_{name}.bin"), "--family", families[name]]))
    else:
        arguments = []
        for name in expectations:
            with open(os.path.join(sources, "contestants", name.lower() + ".asm"), "rb") as source:
                header = (f"; hexlab family: {families.get(name, 'table')}\n"
                          f"; hexlab reads past end: {expectations[name]['bytes_past_end']}\n")
                arguments += ["--routine", write(folder, f"copy_of_{name}.asm", header.encode() + source.read())]
        runs.append(({"copy_of_" + name: name for name in expectations}, arguments))
    for copies, arguments in runs:
        result = run(command, arguments + ["--json", "run.json"] + QUICK, folder)
        check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
        document = read_json(os.path.join(folder, "run.json"))
        found = routine_files(document)
        for copy, name in copies.items():
            entry = found.get(copy)
            check(entry is not None and entry["check"] == "ok", f"{copy}: {entry}")
            check(entry["code_size"] == expectations[name]["code_size"] and entry["code_size_to"] ==
                  ("end of file" if windows else "label .end"), f"{copy}: code size {entry}")
            timed = [r for r in document["results"] if r["routine"] == copy]
            check(timed and all(r["check"] == "ok" and "cycles_per_call" in r for r in timed), f"{copy} not timed")
            # Single-stepped like the contestant: the same bytes execute as many instructions.
            own = {r["text"]: r["instructions_per_call"] for r in document["results"] if r["routine"] == name}
            copied = {r["text"]: r["instructions_per_call"] for r in timed}
            check(copied == own and all(isinstance(count, int) for count in copied.values()),
                  f"{copy}: instructions {copied}, {name}'s {own}")


def templates(command, fixtures, sources, windows, folder):
    """Each family's template prints; with NASM it assembles and passes."""
    for family in FAMILIES:
        result = run(command, ["--routine-template", family], folder)
        check(result.returncode == 0 and f"; hexlab family: {family}".encode() in result.stdout,
              f"template {family}: exit code {result.returncode}")
        if windows:
            continue
        write(folder, f"mine_{family}.asm", result.stdout.replace(b"hexlab name: mine", b"hexlab name: mine_"
                                                                   + family.encode()))
        checked = run(command, ["--routine", f"mine_{family}.asm", "--json", f"{family}.json"] + QUICK, folder)
        check(checked.returncode == 0, f"template {family}: exit code {checked.returncode}: {checked.stderr!r}")
        entry = routine_files(read_json(os.path.join(folder, f"{family}.json")))[f"mine_{family}"]
        check(entry["check"] == "ok" and entry["family"] == family, f"template {family}: {entry}")
    result = run(command, ["--routine-template", "decimal"], folder)
    check(result.returncode == 2 and result.stdout == b"", "a template of no family")


def outputs(command, fixtures, sources, windows, folder):
    """The routine, by name, in every result file, and compare by name."""
    mine = write(folder, "mine.bin", open(os.path.join(fixtures, "copy_of_p_htodw.bin"), "rb").read())
    files = ["--csv", "run.csv", "--json", "run.json", "--markdown", "run.md", "--gbench-json", "gbench.json",
             "--svg", "run.svg"]
    # The default texts, whose lengths the chart draws.
    result = run(command, ["--routine", mine, "--family", "arithmetic", "--only", "p_htodw,mine"] + files + QUICK[:-3],
                 folder)
    check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
    check(any(line.split()[1:2] == ["mine"] for line in result.stdout.decode("latin-1").splitlines()
              if line.split()), "no table row for mine")
    with open(os.path.join(folder, "run.csv"), newline="", encoding="latin-1") as file:
        lines = file.read().splitlines()
    check(any(line.startswith("# routines of your own: mine from ") for line in lines), "CSV lacks the file")
    rows = list(csv.DictReader(line for line in lines if not line.startswith("#")))
    check(any(row["routine"] == "mine" and row["family"] == "arithmetic" for row in rows), "CSV lacks mine")
    # A routine of one's own as the reference of the ratios: samples enough
    # that its figure on eight digits stays well above the one cycle a ratio
    # needs, as two samples of 20 calls on a loaded machine did not.
    relative = run(command, ["--routine", mine, "--family", "arithmetic", "--only", "p_htodw,mine", "--relative-to",
                             "mine", "--json", "relative.json", "--samples", "30", "--calls", "500",
                             "--no-default-texts", "--text", "ABCDEF01"], folder)
    check(relative.returncode == 0, f"--relative-to mine: exit code {relative.returncode}: {relative.stderr!r}")
    ratios = [entry.get("relative", {}).get("to") for entry in read_json(os.path.join(folder, "relative.json"))
              ["results"]]
    check(ratios and all(to == "mine" for to in ratios), f"--relative-to mine: ratios to {ratios}")
    document = read_json(os.path.join(folder, "run.json"))
    entry = routine_files(document)["mine"]
    check(entry["file"].endswith("mine.bin") and entry["hash"].startswith("fnv1a64:") and len(entry["hash"]) == 24
          and entry["family"] == "arithmetic" and entry["code_size_to"] == "end of file", f"JSON: {entry}")
    check(any(r["routine"] == "mine" and r["family"] == "arithmetic" for r in document["results"]), "JSON results")
    with open(os.path.join(folder, "run.md"), encoding="utf-8") as file:
        check("| mine |" in file.read(), "Markdown lacks mine")
    gbench = read_json(os.path.join(folder, "gbench.json"))
    check(any(b["name"] == "mine/ABCDEF01" for b in gbench["benchmarks"]), "Google Benchmark JSON lacks mine")
    with open(os.path.join(folder, "run.svg"), encoding="utf-8") as file:
        check(">mine<" in file.read(), "the chart lacks mine")
    again = run(command, ["--routine", mine, "--family", "arithmetic", "--only", "p_htodw", "--json", "again.json"]
                + QUICK[:-3], folder)
    check(again.returncode == 0, f"second run: {again.returncode}")
    compared = run(command, ["compare", "run.json", "again.json"], folder)
    check(compared.returncode == 0 and any(line.split()[:1] == ["mine"]
                                           for line in compared.stdout.decode("latin-1").splitlines()),
          f"compare does not list mine: {compared.stdout!r}")


def launches(command, fixtures, sources, windows, folder):
    """Three launches, each loading the routines again and taking the run's
    check of them: the routine that passed timed in every launch, its copies
    too; the one that failed WRONG with the run's failure and timed in none;
    exit code 4. A launch given no verdicts, or those of other bytes, refuses
    to time the routine."""
    files = [os.path.join(fixtures, "copy_of_p_htodw.bin"), os.path.join(fixtures, "returns_wrong_value.bin")]
    if not windows:
        template = run(command, ["--routine-template", "table"], folder).stdout
        files.append(write(folder, "mine.asm", template))
    arguments = [part for path in files for part in ("--routine", path)] + [
        "--family", "arithmetic", "--only", "mrvhtodw3", "--placements", "--no-default-texts", "--text", "ABCDEF01"]
    result = run(command, arguments + ["--launches", "3", "--time", "0.3", "--json", "run.json"], folder)
    check(result.returncode == WRONG_EXIT, f"exit code {result.returncode}, not {WRONG_EXIT}: {result.stderr!r}")
    document = read_json(os.path.join(folder, "run.json"))
    launches = document["header"]["launches"]
    check(launches["count"] == 3, f"JSON launches {launches}")
    rounds = sum(entry["rounds"] for entry in launches["per_launch"])
    found = routine_files(document)
    failure = found["returns_wrong_value"]["failure"]
    check(failure.startswith("result 0x00000001 instead of 0x00000000"), f"not the run's check: {failure!r}")
    results = {entry["routine"]: entry for entry in document["results"]}
    for name in ["copy_of_p_htodw"] + ([] if windows else ["mine"]):
        entry = results[name]
        check(found[name]["check"] == "ok" and entry["check"] == "ok", f"{name}: {found[name]}")
        figures = entry["launches"]["cycles_per_call"]
        check(len(figures) == 3 and all(figure > 0 for figure in figures), f"{name}: per launch {figures}")
        check(len(entry["raw_ticks"]) == rounds, f"{name}: {len(entry['raw_ticks'])} samples of {rounds} rounds")
        copies = entry["placements"]
        check(len(copies) == 5 and all(copy["cycles_per_call"]["estimate"] > 0 for copy in copies),
              f"{name}: copies {copies}")
    wrong = results["returns_wrong_value"]
    check(wrong["check"] == "wrong" and wrong["failure"] == failure and not wrong["raw_ticks"]
          and not wrong.get("placements"), f"the wrong routine was timed: {wrong}")
    # A launch started by hand, not by a run: refused, and no hand-back written.
    launch = ["--launch-hand-back", os.path.join(folder, "hand-back.json"), "--launch-of", "2", "--launch-number", "0"]
    for verdicts in [[], ["--launch-checks", "at:0x10000,fnv1a64:0000000000000000/fnv1a64:0000000000000000=ok"]]:
        result = run(command, arguments[:2] + ["--family", "arithmetic", "--samples", "2"] + launch + verdicts, folder)
        lines = result.stderr.decode("latin-1").splitlines()
        check(result.returncode == 2 and len(lines) == 1 and "hexlab's own" in lines[0], f"{verdicts}: {lines}")
        check(not os.path.exists(os.path.join(folder, "hand-back.json")), f"{verdicts}: a hand-back was written")


# The table routine's template, and the same with its result off by one
# where the assembly defines `broken`.
def breakable_routine(command, folder):
    template = run(command, ["--routine-template", "table"], folder).stdout.decode()
    lines = template.splitlines()
    last_ret = max(index for index, line in enumerate(lines) if line.split()[:1] == ["ret"])
    lines[last_ret:last_ret] = ["%ifdef broken", "        inc eax", "%endif"]
    return write(folder, "mine.asm", "\n".join(lines) + "\n")


def changing_assembly(command, fixtures, sources, windows, folder):
    """A NASM that assembles other bytes for some launches than for the run's
    check (an %include edited mid-run, a --nasm that passes other options):
    the run ends with one line naming the routine, exit code 1, no table and
    no result file; never the check's "ok" over bytes nobody checked, and no
    launch that loops on calls it was never given."""
    routine = breakable_routine(command, folder)
    for broken_from, broken_to in [(2, 99), (2, 2), (3, 99)]:  # NASM runs: 1 the run's, 2 launch 1's, ...
        counter = os.path.join(folder, "count")
        write(folder, "count", "0")
        nasm = write(folder, "nasm.sh", f"""#!/bin/sh
n=$(($(cat {counter}) + 1)); echo $n > {counter}
if [ $n -ge {broken_from} ] && [ $n -le {broken_to} ]; then exec nasm -Dbroken "$@"; fi
exec nasm "$@"
""")
        os.chmod(nasm, 0o755)
        result = run(command, ["--routine", routine, "--nasm", nasm, "--only", "mine", "--no-default-texts", "--text",
                               "ABCDEF01", "--launches", "3", "--time", "0.3", "--json", "run.json"], folder)
        name = f"broken in NASM runs {broken_from}-{broken_to}"
        lines = result.stderr.decode("latin-1").splitlines()
        check(result.returncode == 1 and len(lines) == 1, f"{name}: exit code {result.returncode}: {lines}")
        check("mine.asm" in lines[0] and "other bytes" in lines[0], f"{name}: {lines[0]}")
        check(result.stdout == b"" and not os.path.exists(os.path.join(folder, "run.json")),
              f"{name}: a table or a result file")


def nasm_processes(folder):
    """NASM processes working in the folder: none may outlive its run."""
    return processes_in(folder, lambda arguments: bool(arguments) and os.path.basename(arguments[0]) == b"nasm")


def nasm_interrupted(command, fixtures, sources, windows, folder):
    """Ctrl-C or SIGTERM while NASM works on a slow file: one line, 128 + the
    signal, NASM ended with the run and its folder gone."""
    if windows:
        return  # the Windows program takes no NASM source in the tests
    write(folder, "slow.asm", "; hexlab family: table\n%assign i 0\n%rep 1000000\n%rep 1000\n%assign i i+1\n"
                              "%endrep\n%endrep\nret 4\n")
    scratch = os.path.join(folder, "tmp")
    os.mkdir(scratch)
    for signal_number in (signal.SIGINT, signal.SIGTERM):
        process = subprocess.Popen(command + ["--routine", "slow.asm"] + QUICK, cwd=folder,
                                   env=dict(os.environ, TMPDIR=scratch), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not (os.listdir(scratch) and nasm_processes(folder)):
            time.sleep(0.02)
        check(os.listdir(scratch) and nasm_processes(folder), "NASM was not seen working")
        process.send_signal(signal_number)
        stdout, stderr = process.communicate(timeout=TIMEOUT)
        lines = stderr.decode("latin-1").splitlines()
        name = signal.Signals(signal_number).name
        check(process.returncode == 128 + signal_number, f"{name}: exit code {process.returncode}: {lines}")
        check(len(lines) == 1 and lines[0].startswith("hexlab: ") and "interrupted" in lines[0], f"{name}: {lines}")
        check(stdout == b"", f"{name}: something on standard output")
        check(os.listdir(scratch) == [], f"{name}: left behind: {os.listdir(scratch)}")
        check(nasm_processes(folder) == [], f"{name}: NASM still running")


SCENARIOS = {"bad-inputs": bad_inputs, "nasm-interrupted": nasm_interrupted, "broken": broken, "lost-stack": lost_stack,
             "contestant-copies": contestant_copies,
             "templates": templates, "outputs": outputs, "launches": launches,
             "changing-assembly": changing_assembly}


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in SCENARIOS:
        sys.exit(__doc__)
    scenario, fixtures, sources = sys.argv[1:4]
    command = [os.path.abspath(part) if os.path.exists(part) else part for part in sys.argv[4:]]
    with tempfile.TemporaryDirectory() as folder:
        SCENARIOS[scenario](command, os.path.abspath(fixtures), os.path.abspath(sources),
                            command[-1].endswith(".exe"), folder)


if __name__ == "__main__":
    main()
