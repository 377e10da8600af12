#!/usr/bin/env python3
"""A short run of hexlab with every result file, each parsed and checked
for its fields; a second run compared with the first by Google Benchmark's
compare.py and merged with it by hexlab merge; a run with placed copies; the
fallback serialisation, a bad option, and `compare` of two short runs.

usage: lab_smoke_test.py COMMAND...   (the program, after any emulator)
"""

import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HEADER_FACTS = ["processor", "invariant TSC", "hypervisor", "confined to", "priority", "serialisation",
                "frequency scaling", "calibration", "samples", "busy rounds", "other work", "outliers", "estimator",
                "placements", "ranked by", "launches"]
PLACEMENTS = ["line+0", "line+16", "line+32", "line+48", "page-split"]
GIVEN_TEXTS = {"12 34": "3132203334", "12\\x0034": "3132003334"}
SAMPLES = 3
# Enough calls a sample that a counter stepping by 26 ticks (one machine's)
# still resolves a tenth of a tick per call, so that the texts are ranked.
CALLS = "1000"
LAUNCHES = 3  # the samples are shared out over the launches, one each
COPY_SAMPLES = (SAMPLES // 2, SAMPLES - SAMPLES // 2)  # a copy is sampled in every other round
SERIES_LENGTHS = list(range(1, 9))
TIMEOUT = 120
COMPARE = "/usr/share/benchmark/compare.py"


def run(command, *arguments, folder):
    command = [os.path.abspath(part) if os.path.exists(part) else part for part in command]
    return subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=TIMEOUT)


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def check_table(stdout, routines, texts):
    lines = stdout.decode("latin-1").split("\r\n")
    for fact in HEADER_FACTS:
        check(any(line.startswith(fact + ":") for line in lines), f"table header lacks {fact}")
    for routine in routines:
        rows = [line for line in lines if routine in line.split()[:2]]  # after the rank, where there is one
        check(len(rows) == len(texts), f"{routine}: {len(rows)} table rows for {len(texts)} texts")


def check_csv(path, routines, texts):
    with open(path, newline="", encoding="latin-1") as file:
        lines = file.read().splitlines()
    comments = [line for line in lines if line.startswith("#")]
    for fact in HEADER_FACTS:
        check(any(line.startswith(f"# {fact}:") for line in comments), f"CSV lacks the fact {fact}")
    rows = list(csv.DictReader(line for line in lines if not line.startswith("#")))
    fields = ["routine", "family", "check", "text", "text_hex", "round", "calls", "ticks", "net_ticks_per_call",
              "cycles_per_call", "kept", "busy_round", "estimate_cycles", "ci_low_cycles", "ci_high_cycles",
              "placement", "code_offset", "launch", "ratio_to_reference", "ratio_ci_low", "ratio_ci_high",
              "instructions_per_call", "instructions_per_cycle"]
    check(list(rows[0].keys()) == fields, f"CSV fields {list(rows[0].keys())}")
    check(all(row["placement"] == "built" for row in rows
              if not row["routine"].startswith(("calibration_", "wide_adds_"))),
          "CSV: only rows as built without --placements")
    for routine in routines + ["null_routine"]:
        for text in texts:
            samples = [row for row in rows if row["routine"] == routine and row["text"] == text]
            if samples and samples[0]["check"] == "wrong":
                continue
            check(len(samples) == SAMPLES, f"CSV: {len(samples)} samples of {routine} on {text}")
            check(all(int(row["ticks"]) > 0 and int(row["calls"]) == int(CALLS) for row in samples), "CSV ticks")
            if routine != "null_routine":
                check(all(row["check"] == "ok" for row in samples), f"CSV check of {routine}")
                float(samples[0]["net_ticks_per_call"])
                low, estimate, high = (samples[0][key] for key in ("ci_low_cycles", "estimate_cycles",
                                                                    "ci_high_cycles"))
                # Empty bounds where the table shows no interval; both or neither.
                check((low == "") == (high == "") and (low == "" or float(low) <= float(estimate) <= float(high)),
                      f"CSV interval of {routine} on {text}: {low}, {estimate}, {high}")
                check(all(row["kept"] in ("0", "1") for row in samples), "CSV kept marks")
                # Every routine on every text is single-stepped; the count is the same on each row.
                counts = {row["instructions_per_call"] for row in samples}
                check(len(counts) == 1 and int(counts.pop()) > 0, f"CSV instructions of {routine} on {text}")
            else:
                check(all(row["instructions_per_call"] == "" for row in samples), "CSV instructions of the null")
    for text, hex_bytes in GIVEN_TEXTS.items():
        check(any(row["text"] == text and row["text_hex"] == hex_bytes for row in rows), f"CSV text {text}")
    for chain in ("calibration_short", "calibration_long"):
        check(sum(row["routine"] == chain for row in rows) == SAMPLES, f"CSV {chain} rows")
    launches = [row["launch"] for row in rows if row["routine"] == "calibration_long"]
    check(launches == [str(launch + 1) for launch in range(LAUNCHES)], f"CSV launch of each round: {launches}")


def check_json(path, texts_expected):
    with open(path) as file:
        document = json.load(file)
    check(document["program"] == "hexlab", "JSON program")
    check(document["schema_version"] == 2, "JSON schema_version")
    header = document["header"]
    for key in ("processor", "invariant_tsc", "hypervisor", "rdtscp", "confined_processor", "priority_raised",
                "serialisation", "samples", "warmup_rounds", "calls_per_sample", "seed", "estimator", "outliers",
                "busy", "frequency_scaling"):
        check(key in header, f"JSON header lacks {key}")
    launches = header["launches"]
    check(launches["count"] == LAUNCHES and len(launches["per_launch"]) == LAUNCHES, f"JSON launches {launches}")
    check([entry["first_round"] for entry in launches["per_launch"]] == list(range(LAUNCHES)),
          "JSON launches: first rounds")
    # Too few rounds for the system's processor time to say what others did.
    check(header["other_work"] is None, f"JSON other_work {header['other_work']}")
    check(all(entry["other_processors_busy"] is None for entry in launches["per_launch"]),
          "JSON launches: other processors busy")
    calibration = header["calibration"]
    check(len(calibration["samples"]) == SAMPLES, "JSON calibration samples")
    for key in ("ticks_per_cycle", "err_percent", "usable", "short_chain_adds", "long_chain_adds"):
        check(key in calibration, f"JSON calibration lacks {key}")
    texts = [text["text"] for text in document["texts"]]
    check(texts == texts_expected, f"JSON texts {texts}")
    check(all(len(null["ticks"]) == SAMPLES for null in document["null_routine"]), "JSON null samples")
    routines = list(dict.fromkeys(result["routine"] for result in document["results"]))
    check(len(document["results"]) == len(routines) * len(texts), "JSON results per routine and text")
    for result in document["results"]:
        name = f'{result["routine"]} on {result["text"]}'
        check(result["check"] in ("ok", "unchecked"), f"{name}: {result['check']}")
        check(len(result["raw_ticks"]) == SAMPLES and len(result["net_ticks_per_call"]) == SAMPLES,
              f"{name}: samples")
        for unit in ("ticks_per_call", "cycles_per_call"):
            summary = result[unit]
            check(summary["min"] <= summary["median"] <= summary["max"], f"{name}: {unit} order")
            check(isinstance(summary["unstable"], bool), f"{name}: unstable mark")
            check(summary["ci_low"] <= summary["estimate"] <= summary["ci_high"], f"{name}: {unit} interval")
        check(len(result["kept"]) == SAMPLES and isinstance(result["outliers"], int), f"{name}: kept samples")
        check(isinstance(result["rank"], int) and result["rank"] >= 1, f"{name}: rank")
        figures = result["launches"]["cycles_per_call"]
        check(len(figures) == LAUNCHES and result["launches"]["counted"] <= LAUNCHES, f"{name}: launch figures")
        instructions, rate = result["instructions_per_call"], result["instructions_per_cycle"]
        check(isinstance(instructions, int) and instructions > 0, f"{name}: instructions {instructions}")
        cycles = result["cycles_per_call"]["estimate"]
        expected = instructions / cycles if header["calibration"]["ticks_per_cycle"] and cycles >= 1 else None
        check(rate == expected or (rate and expected and abs(rate - expected) <= 1e-9 * expected),
              f"{name}: instructions per cycle {rate}, not {instructions} / {cycles}")
    width = header["dispatch_width"]
    check(set(width) == {"per_cycle", "unit", "design", "source"} and
          (width["per_cycle"] is None) == (width["source"] is None), f"JSON dispatch width {width}")
    return routines


def check_svg(path, routines):
    root = ElementTree.parse(path).getroot()
    svg = "{http://www.w3.org/2000/svg}"
    check(root.tag == svg + "svg", f"SVG root {root.tag}")
    series = [group for group in root.iter(svg + "g") if group.get("class") == "series"]
    check([group.get("data-routine") for group in series] == routines, "SVG: one series per routine")
    for group in series:
        medians = [circle for circle in group.iter(svg + "circle") if circle.get("class") == "median"]
        check([int(circle.get("data-length")) for circle in medians] == SERIES_LENGTHS, "SVG lengths")
        for circle in medians:
            low, middle, high = (float(circle.get(key)) for key in ("data-min", "data-median", "data-max"))
            check(low <= middle <= high, "SVG whisker order")
        whiskers = [line for line in group.iter(svg + "line") if line.get("class") == "whisker"]
        check(len(whiskers) == len(SERIES_LENGTHS), "SVG whiskers")
    # Whatever the figures, nothing is drawn below the axis or off the picture.
    height = float(root.get("height"))
    drawn = [float(shape.get(key)) for shape in root.iter() for key in ("y1", "y2", "cy") if shape.get(key)]
    check(drawn and all(0 <= y <= height for y in drawn), f"SVG: drawn off the picture, {max(drawn)} of {height}")


def markdown_cells(line):
    """The cells of a Markdown table line, unescaped."""
    cells, cell, index = [], "", 0
    while index < len(line):
        if line[index] == "\\" and index + 1 < len(line):
            cell += line[index + 1]
            index += 2
            continue
        if line[index] == "|":
            cells.append(cell.strip())
            cell = ""
        else:
            cell += line[index]
        index += 1
    return cells[1:]


def check_markdown(text, routines, texts):
    lines = text.splitlines()
    check(lines[0].startswith("hexlab on ") and "calibration" in lines[0], f"Markdown first line {lines[0]!r}")
    table = [markdown_cells(line) for line in lines if line.startswith("|")]
    check(table[0] == ["contestant"] + [f'"{text}"' for text in texts], f"Markdown header {table[0]}")
    check(all(cell in (":---", "---:") for cell in table[1]), "Markdown alignment row")
    check([row[0] for row in table[2:]] == routines, "Markdown: a row per routine")
    for row in table[2:]:
        check(len(row) == len(texts) + 1, f"Markdown row {row}")
        # A net cost can come out below zero on a busy machine: a figure all the same.
        check(all(cell.split(" ")[0].replace(".", "").lstrip("~").lstrip("-").isdigit() for cell in row[1:]),
              f"Markdown cells {row}")


def gbench_name(routine, text):
    return routine + "/" + (text.replace(" ", "\\x20").replace("/", "\\x2F") if text else '""')


def check_gbench(path, routines, texts):
    with open(path) as file:
        document = json.load(file)
    check(document["context"]["json_schema_version"] == 1, "Google Benchmark JSON schema version")
    iterations = [entry for entry in document["benchmarks"] if entry["run_type"] == "iteration"]
    names = [gbench_name(routine, text) for routine in routines for text in texts]
    check(list(dict.fromkeys(entry["name"] for entry in iterations)) == names, "Google Benchmark names")
    per_name = [sum(entry["name"] == name for entry in iterations) for name in names]
    check(all(2 <= count <= SAMPLES for count in per_name), f"Google Benchmark: iterations per name {per_name}")
    return names


def compare_runs(first, second, names, folder):
    """Google Benchmark's own reader on two runs: every routine and text
    listed, and a U test for each."""
    result = subprocess.run(["/usr/bin/python3", COMPARE, "--no-color", "-d", "diff.json", "benchmarks", first,
                             second], cwd=folder, capture_output=True, timeout=TIMEOUT)
    check(result.returncode == 0, f"compare.py exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "diff.json")) as file:
        compared = {entry["name"]: entry for entry in json.load(file)}
    for name in names:
        check(name in compared, f"compare.py does not list {name}")
        check("cpu_pvalue" in compared[name]["utest"], f"compare.py ran no U test on {name}")
        for aggregate in ("mean", "median", "stddev", "cv"):
            check(compared.get(f"{name}_{aggregate}", {}).get("run_type") == "aggregate",
                  f"compare.py lacks {name}_{aggregate}")


def check_merge(command, routines, texts, folder):
    result = run(command, "merge", "run.json", "second.json", "--markdown", "merged.md", "--csv", "merged.csv",
                 "--svg", "merged.svg", folder=folder)
    check(result.returncode == 0, f"merge exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "merged.md"), encoding="latin-1") as file:
        markdown = file.read()
    check(result.stdout.decode("latin-1") == markdown, "merge: standard output is not the Markdown table")
    table = [markdown_cells(line) for line in markdown.splitlines() if line.startswith("|")]
    check(table[0][:2] == ["contestant", "text"] and len(table[0]) == 4, f"merged header {table[0]}")
    check(len(table) - 2 == len(routines) * len(texts), "merged: a row per routine and text")
    with open(os.path.join(folder, "merged.csv"), newline="", encoding="latin-1") as file:
        rows = [row for row in csv.DictReader(file) if not row["routine"].startswith("#")]
    check(len(rows) == 2 * len(routines) * len(texts), f"merged CSV: {len(rows)} rows")
    check(all(row["check"] in ("ok", "unchecked") and row["cycles_per_call"] for row in rows), "merged CSV checks")
    [float(row["cycles_per_call"]) for row in rows]
    svg = "{http://www.w3.org/2000/svg}"
    root = ElementTree.parse(os.path.join(folder, "merged.svg")).getroot()
    groups = [group for group in root.iter(svg + "g") if group.get("class") == "routine"]
    check([group.get("data-routine") for group in groups] == routines, "merged SVG: a group per routine")
    for group in groups:
        bars = [bar for bar in group.iter(svg + "rect") if bar.get("class") == "bar"]
        check(len(bars) == 2, f"merged SVG: {len(bars)} bars for {group.get('data-routine')}")

    # Google Benchmark's JSON is not hexlab's: one line, code 2, and the
    # file asked for stays as it was.
    with open(os.path.join(folder, "keep.md"), "w") as file:
        file.write("kept")
    refused = run(command, "merge", "run.json", "run.gbench.json", "--markdown", "keep.md", folder=folder)
    check(refused.returncode == 2, f"merge of a foreign file: exit code {refused.returncode}")
    lines = refused.stderr.decode("latin-1").splitlines()
    check(len(lines) == 1 and "run.gbench.json" in lines[0], f"merge of a foreign file: {lines}")
    with open(os.path.join(folder, "keep.md")) as file:
        check(file.read() == "kept", "merge of a foreign file changed the result file")

    # One result file that cannot be written: none is replaced, no leftovers.
    failed = run(command, "merge", "run.json", "second.json", "--markdown", "keep.md", "--svg", "no-folder/m.svg",
                 folder=folder)
    check(failed.returncode == 1, f"merge to a missing folder: exit code {failed.returncode}")
    check(failed.stdout == b"", "merge to a missing folder: something on standard output")
    with open(os.path.join(folder, "keep.md")) as file:
        check(file.read() == "kept", "a failed merge replaced a result file")
    check(not any(name.endswith(".partial") for name in os.listdir(folder)), "a failed merge left a partial file")


def check_placements(command, folder):
    """Every contestant at every placement, in the table, the JSON and the CSV."""
    texts = ["ABCDEF01"] + ["9fA3c2E1"[:length] for length in SERIES_LENGTHS] + ["12 34"]
    # One launch, so that its copies are sampled in every other one of its rounds.
    result = run(command, "--placements", "--rank-by", "placements", "--launches", "1", "--samples", str(SAMPLES),
                 "--warmup", "1",
                 "--calls", CALLS, "--text", "12 34", "--csv", "placed.csv", "--json", "placed.json", "--svg",
                 "placed.svg", folder=folder)
    check(result.returncode == 0, f"--placements exit code {result.returncode}: {result.stderr!r}")
    with open(f"{folder}/placed.json") as file:
        document = json.load(file)
    check(document["header"]["placements"] == PLACEMENTS, f'JSON placements {document["header"]["placements"]}')
    check(document["header"]["rank_by"] == "placements", "JSON rank_by")
    offsets = {}
    placed_routines = set()
    for result_entry in document["results"]:
        name = f'{result_entry["routine"]} on {result_entry["text"]}'
        if result_entry["routine"].startswith(("cpp_", "limit_")):
            check("placements" not in result_entry, f"{name}: a baseline has no copies")
            continue
        placed_routines.add(result_entry["routine"])
        copies = result_entry["placements"]
        check([copy["placement"] for copy in copies] == PLACEMENTS, f"{name}: placements")
        built_phase = result_entry["code_offset"] % 16
        for copy in copies:
            check(copy["check"] == "ok" and copy["failure"] is None, f'{name} at {copy["placement"]}: check')
            check(len(copy["raw_ticks"]) in COPY_SAMPLES, f'{name} at {copy["placement"]}: samples')
            offset = copy["code_offset"]
            check(offset % 16 == built_phase, f'{name} at {copy["placement"]}: 16-byte phase kept')
            if copy["placement"].startswith("line+"):
                check(offset % 64 - built_phase == int(copy["placement"][5:]), f"{name}: line offset {offset}")
            else:
                check(offset > 4096 - 200, f"{name}: page-split entry at {offset}")
            offsets[(result_entry["routine"], copy["placement"])] = offset
        over = result_entry["over_placements"]["cycles_per_call"]
        check(over["min"] <= over["median"] <= over["max"], f"{name}: order over placements")
    check(len(placed_routines) == 8, f"placed routines {sorted(placed_routines)}")

    with open(f"{folder}/placed.csv", newline="", encoding="latin-1") as file:
        rows = list(csv.DictReader(line for line in file.read().splitlines() if not line.startswith("#")))
    for (routine, placement), offset in offsets.items():
        for text in texts:
            samples = [row for row in rows if row["routine"] == routine and row["placement"] == placement
                       and row["text"] == text]
            check(len(samples) in COPY_SAMPLES and all(row["check"] == "ok" and int(row["code_offset"]) == offset
                                                   and int(row["ticks"]) > 0 for row in samples),
                  f"CSV: {routine} at {placement} on {text}")

    svg = "{http://www.w3.org/2000/svg}"
    series = [group for group in ElementTree.parse(f"{folder}/placed.svg").getroot().iter(svg + "g")
              if group.get("class") == "series"]
    timed = {entry["routine"] for entry in document["results"]}
    check(len(series) == len(timed), f"SVG: {len(series)} series, {len(timed)} routines")
    for group in series:
        bands = [shape for shape in group.iter(svg + "polygon") if shape.get("class") == "placement-band"]
        check(len(bands) == (group.get("data-routine") in placed_routines),
              f'SVG: placement bands of {group.get("data-routine")}')
        for band in bands:
            check(len(band.get("points").split()) == 2 * len(SERIES_LENGTHS), "SVG: band outline")

    lines = result.stdout.decode("latin-1").split("\r\n")
    check(any("spread%" in line for line in lines), "table: no placement columns")
    check(any(line.startswith("ranked by:") and "placements" in line for line in lines), "table: ranking")


def check_compare(command, folder, routines):
    second = run(command, "--time", "0.2", "--no-default-texts", "--text", "ABCDEF01", "--json", "again.json",
                 folder=folder)
    check(second.returncode == 0, f"second run: exit code {second.returncode}: {second.stderr!r}")
    # run.json holds three samples a cell, and a shared host may move a
    # second run beyond such intervals: what the verdicts are is held on
    # recorded files; here only that every row has one, and that no change
    # passes a threshold of a million percent.
    compared = run(command, "compare", "run.json", "again.json", "--fail-above", "1000000", folder=folder)
    check(compared.returncode in (0, 3), f"compare: exit code {compared.returncode}: {compared.stderr!r}")
    lines = compared.stdout.decode("utf-8").split("\r\n")
    # run.json fixed its calls per sample, again.json took the pilot's: the first line says so.
    check(lines[0].startswith("the files differ in calls per sample (old ") and
          lines[0].endswith(", new chosen per cell)"), f"compare: first line {lines[0]!r}")
    check((compared.returncode == 3) == lines[1].startswith("cannot judge: "), f"compare: second line {lines[1]!r}")
    heading = next((index for index, line in enumerate(lines) if line.startswith("routine ")), None)
    check(heading is not None, f"compare: no table in {lines}")
    check(lines[heading].split() == ["routine", "text", "code", "old", "new", "change", "interval", "detectable",
                                     "verdict"],
          f"compare heading {lines[heading]!r}")
    rows = [line.split() for line in lines[heading + 1:] if line.split()[1:2] == ['"ABCDEF01"']]
    check(sorted(row[0] for row in rows) == sorted(routines), f"compare rows {rows}")
    check(all(row[-1] in ("same", "faster", "slower") or "cannot judge: " in " ".join(row) for row in rows),
          f"compare verdicts {rows}")
    check(any(line.startswith("only in ") and "run.json" in line for line in lines), "compare: texts in one file")
    check(any(line.startswith("one run on a side: ") for line in lines), "compare: one run a side, unnamed")

    # Calls per sample go by the code, not by how fast the host ran the pilot.
    sized = run(command, "--samples", "3", "--warmup", "0", "--launches", "1", "--no-default-texts", "--text",
                "ABCDEF01", "--json", "sized.json", folder=folder)
    check(sized.returncode == 0, f"sized run: exit code {sized.returncode}: {sized.stderr!r}")
    calls = {}
    for name in ("again.json", "sized.json"):
        with open(f"{folder}/{name}") as file:
            calls[name] = {entry["routine"]: entry["calls"] for entry in json.load(file)["results"]}
    check(calls["again.json"] == calls["sized.json"], f"calls per sample of two runs: {calls}")

    # Runs of each side pooled: their launches count as one run's.
    with open(f"{folder}/again.json") as file:
        header = json.load(file)["header"]
    launches = header["launches"]["count"]
    shutil.copy(f"{folder}/again.json", f"{folder}/again-copy.json")
    pooled = run(command, "compare", "--old", "again.json", "--old", "again-copy.json", "--new", "again.json",
                 folder=folder)
    lines = pooled.stdout.decode("utf-8").split("\r\n")
    if header["calibration"]["usable"]:
        check(pooled.returncode == 0 and any(f"launches: {2 * launches} (2 runs pooled) old, {launches} new"
                                             in line for line in lines),
              f"compare of pooled runs: {pooled.returncode} {lines}")
    else:  # a short run on a busy host: no figures in cycles to pool
        check(pooled.returncode == 3 and b"calibration" in pooled.stderr, f"pooled uncalibrated: {pooled.stderr!r}")
    both = run(command, "compare", "--old", "again.json", "--old", "again-copy.json", "--new", "again-copy.json",
               "--new", "again.json", folder=folder)
    check(b"one run on a side" not in both.stdout, "compare of two runs a side says one")
    twice = run(command, "compare", "--old", "again.json", "--old", "./again.json", "--new", "again.json",
                folder=folder)
    check(twice.returncode == 2 and b"given twice" in twice.stderr, f"a run given twice: {twice.stderr!r}")

    with open(f"{folder}/notes.json", "w") as file:
        file.write("not json\n")
    bad = run(command, "compare", "run.json", "notes.json", folder=folder)
    lines = bad.stderr.decode("latin-1").splitlines()
    check(bad.returncode == 2 and len(lines) == 1 and "not JSON" in lines[0], f"compare of a text file: {lines}")


def compare_rows(command, old, new, folder):
    """compare's exit code, its lines and its rows by routine on ABCDEF01."""
    compared = run(command, "compare", old, new, folder=folder)
    lines = compared.stdout.decode("utf-8").split("\r\n")
    heading = next((index for index, line in enumerate(lines) if line.startswith("routine ")), None)
    check(heading is not None, f"compare {old} {new}: no table in {lines}")
    rows = {line.split()[0]: line for line in lines[heading + 1:] if line.split()[1:2] == ['"ABCDEF01"']}
    return compared.returncode, lines, rows


def check_drawn(command, folder):
    """A run with the code's offset drawn per round says so in its JSON,
    balanced over the offsets; compare of two such files judges a routine
    that only moved, where files as built show it for information."""
    result = run(command, "--code-at", "drawn", "--only", "mrvhtodw1,mrvhtodw2,cpp_loop", "--launches", "2",
                 "--samples", "16", "--warmup", "1", "--calls", CALLS, "--no-default-texts", "--text", "ABCDEF01",
                 "--json", "drawn.json", folder=folder)
    check(result.returncode == 0, f"--code-at drawn: exit code {result.returncode}: {result.stderr!r}")
    check(any(line.startswith("code at:") and "drawn every round" in line
              for line in result.stdout.decode("latin-1").split("\r\n")), "table: the code at drawn")
    with open(f"{folder}/drawn.json") as file:
        document = json.load(file)
    header = document["header"]
    check(header["code_at"] == "drawn" and header["code_drawn_at"] == PLACEMENTS[:4]
          and header["code_as_built"] == ["cpp_loop"], f"JSON header: {header['code_at']} {header['code_as_built']}")
    check({entry["routine"]: entry["code_at"] for entry in document["results"]}
          == {"mrvhtodw1": "drawn", "mrvhtodw2": "drawn", "cpp_loop": "built"}, "JSON: code_at per result")
    drawn_at = [entry["code_placement"] for entry in document["layout"]["rounds"]]
    check(len(drawn_at) == 16 and all(drawn_at.count(placement) == 4 for placement in PLACEMENTS[:4]),
          f"JSON: the rounds' code placements {drawn_at}")

    # The same run again as a build with mrvhtodw1 edited and mrvhtodw2
    # moved by it: the moved routine is gated only where both files drew.
    # Its samples read as one quiet mode and its launches as one level, as
    # on a quiet host, so that only the code decides.
    for entry in document["results"]:
        entry["modes"]["bimodal"] = False
        entry["few_quiet_rounds"] = False
    for launch in document["header"]["launches"]["per_launch"]:
        launch["level"] = 1.0
    with open(f"{folder}/drawn.json", "w") as file:
        json.dump(document, file)
    for entry in document["results"]:
        if entry["routine"] == "mrvhtodw1":
            entry["code"]["hash"] = "0" * len(entry["code"]["hash"])
        if entry["routine"] == "mrvhtodw2":
            entry["code"]["page_offset"] += 16
    with open(f"{folder}/moved.json", "w") as file:
        json.dump(document, file)
    code, lines, rows = compare_rows(command, "drawn.json", "moved.json", folder)
    refused = run(command, "compare", "--old", "drawn.json", "--old", "moved.json", "--new", "drawn.json",
                  folder=folder)
    said = refused.stderr.decode("latin-1").splitlines()
    check(refused.returncode == 2 and len(said) == 1 and "cannot pool" in said[0] and "mrvhtodw1" in said[0],
          f"compare pooling two builds: {refused.returncode} {said}")
    check(code == 0, f"compare of drawn files: exit code {code}")
    check(any(line.startswith("code: offsets drawn per round in both files") for line in lines),
          f"compare: no line on the drawn code in {lines}")
    check(rows["mrvhtodw2"].split()[2] == "moved" and rows["mrvhtodw2"].split()[-1] == "same",
          f"compare: moved-only row {rows['mrvhtodw2']!r}")
    check(rows["cpp_loop"].split()[-1] != "same", f"compare: a baseline's row {rows['cpp_loop']!r}")

    for name in ("drawn.json", "moved.json"):
        with open(f"{folder}/{name}") as file:
            built = json.load(file)
        built["header"]["code_at"] = "built"
        for entry in built["results"]:
            entry["code_at"] = "built"
        with open(f"{folder}/built-{name}", "w") as file:
            json.dump(built, file)
    code, lines, rows = compare_rows(command, "built-drawn.json", "built-moved.json", folder)
    check(any(line.startswith("code: as built in the old file, as built in the new") for line in lines),
          f"compare as built: no line on the code in {lines}")
    check("not judged" in rows["mrvhtodw2"], f"compare as built: moved-only row {rows['mrvhtodw2']!r}")


def check_relative(command, folder):
    result = run(command, "--samples", str(SAMPLES), "--warmup", "1", "--calls", "50",
                 "--only", "mrvhtodw1,mrvhtodw3", "--relative-to", "mrvhtodw3",
                 "--json", "relative.json", "--csv", "relative.csv", "--svg", "relative.svg", folder=folder)
    check(result.returncode == 0, f"--relative-to: exit code {result.returncode}: {result.stderr!r}")
    check(b"to mrvhtodw3" in result.stdout, "--relative-to: no ratio column in the table")
    with open(f"{folder}/relative.json", encoding="latin-1") as file:
        document = json.load(file)
    check(document["header"]["relative_to"] == "mrvhtodw3", "--relative-to: header")
    ratios = {entry["routine"]: entry["relative"] for entry in document["results"] if entry["text"] == "ABCDEF01"}
    check(ratios["mrvhtodw3"]["ratio"] == 1, f"--relative-to: the reference's own ratio {ratios['mrvhtodw3']}")
    one = ratios["mrvhtodw1"]
    check(one["to"] == "mrvhtodw3" and one["ci_low"] <= one["ratio"] <= one["ci_high"] and one["ratio"] > 0,
          f"--relative-to: {one}")
    with open(f"{folder}/relative.csv", newline="", encoding="latin-1") as file:
        rows = list(csv.DictReader(line for line in file if not line.startswith("#")))
    shown = {row["ratio_to_reference"] for row in rows if row["routine"] == "mrvhtodw1" and row["text"] == "ABCDEF01"}
    check(len(shown) == 1 and abs(float(shown.pop()) - one["ratio"]) < 1e-4, f"--relative-to: CSV {shown}")
    # The chart draws the ratios of the length series.
    chart = ElementTree.parse(f"{folder}/relative.svg").getroot()
    namespace = {"svg": "http://www.w3.org/2000/svg"}
    check(any("ratio to mrvhtodw3" in (text.text or "") for text in chart.iter("{http://www.w3.org/2000/svg}text")),
          "--relative-to: chart title")
    medians = [float(circle.get("data-median")) for group in chart.findall("svg:g[@data-routine='mrvhtodw3']", namespace)
               for circle in group.findall("svg:circle", namespace)]
    # A text on which the reference is not clearly above one cycle has no ratio, and no point.
    check(0 < len(medians) <= len(SERIES_LENGTHS) and set(medians) == {1.0},
          f"--relative-to: the reference's ratio in the chart {medians}")


def main():
    command = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        result = run(command, "--samples", str(SAMPLES), "--warmup", "1", "--calls", CALLS, "--text", "12 34",
                     "--text-bytes", "31 32 00 33 34", "--csv", "run.csv", "--json", "run.json", "--svg",
                     "run.svg", "--markdown", "run.md", "--gbench-json", "run.gbench.json", folder=folder)
        check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
        texts = ["ABCDEF01"] + ["9fA3c2E1"[:length] for length in SERIES_LENGTHS] + list(GIVEN_TEXTS)
        routines = check_json(f"{folder}/run.json", texts)
        check_table(result.stdout, routines, texts)
        check_csv(f"{folder}/run.csv", routines, texts)
        check_svg(f"{folder}/run.svg", routines)
        with open(f"{folder}/run.md", encoding="latin-1") as file:
            check_markdown(file.read(), routines, texts)
        names = check_gbench(f"{folder}/run.gbench.json", routines, texts)

        # The Markdown table on standard output takes the place of the table.
        second = run(command, "--samples", str(SAMPLES), "--warmup", "1", "--calls", CALLS, "--text", "12 34",
                     "--text-bytes", "31 32 00 33 34", "--json", "second.json", "--gbench-json",
                     "second.gbench.json", "--markdown", "-", folder=folder)
        check(second.returncode == 0, f"second run: exit code {second.returncode}: {second.stderr!r}")
        check_markdown(second.stdout.decode("latin-1"), routines, texts)
        compare_runs("run.gbench.json", "second.gbench.json", names, folder)
        check_merge(command, routines, texts, folder)

        check_placements(command, folder)

        fallback = run(command, "--no-rdtscp", "--samples", "1", "--warmup", "0", "--calls", "10",
                       "--no-default-texts", "--text", "A", folder=folder)
        check(fallback.returncode == 0, f"--no-rdtscp exit code {fallback.returncode}")
        check(b"CPUID, RDTSC after it" in fallback.stdout, "--no-rdtscp serialisation")

        bad = run(command, "--samples", "0", folder=folder)
        check(bad.returncode == 2, f"bad value: exit code {bad.returncode}")
        check(bad.stdout == b"", "bad value: something on standard output")
        lines = bad.stderr.decode("latin-1").splitlines()
        check(len(lines) == 1 and lines[0].startswith("hexlab: "), f"bad value: {lines}")
        check_compare(command, folder, routines)
        check_drawn(command, folder)
        check_relative(command, folder)
    print("ok")


if __name__ == "__main__":
    main()
