#!/usr/bin/env python3
"""A short run of hexlab with CSV, JSON and SVG output, each parsed and
checked for its fields, a run with placed copies, then the fallback
serialisation and a bad option.

usage: lab_smoke_test.py COMMAND...   (the program, after any emulator)
"""

import csv
import json
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HEADER_FACTS = ["processor", "invariant TSC", "hypervisor", "confined to", "priority", "serialisation",
                "calibration", "samples", "placements", "ranked by"]
PLACEMENTS = ["line+0", "line+16", "line+32", "line+48", "page-split"]
GIVEN_TEXTS = {"12 34": "3132203334", "12\\x0034": "3132003334"}
SAMPLES = 3
COPY_SAMPLES = (SAMPLES // 2, SAMPLES - SAMPLES // 2)  # a copy is sampled in every other round
SERIES_LENGTHS = list(range(1, 9))
TIMEOUT = 120


def run(command, *arguments, folder):
    return subprocess.run(command + list(arguments), cwd=folder, capture_output=True, timeout=TIMEOUT)


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def check_table(stdout, routines, texts):
    lines = stdout.decode("latin-1").split("\r\n")
    for fact in HEADER_FACTS:
        check(any(line.startswith(fact + ":") for line in lines), f"table header lacks {fact}")
    for routine in routines:
        rows = [line for line in lines if line.split(" ", 1)[0] == routine]
        check(len(rows) == len(texts), f"{routine}: {len(rows)} table rows for {len(texts)} texts")


def check_csv(path, routines, texts):
    with open(path, newline="", encoding="latin-1") as file:
        lines = file.read().splitlines()
    comments = [line for line in lines if line.startswith("#")]
    for fact in HEADER_FACTS:
        check(any(line.startswith(f"# {fact}:") for line in comments), f"CSV lacks the fact {fact}")
    rows = list(csv.DictReader(line for line in lines if not line.startswith("#")))
    fields = ["routine", "family", "check", "text", "text_hex", "round", "calls", "ticks", "net_ticks_per_call",
              "cycles_per_call", "placement", "code_offset"]
    check(list(rows[0].keys()) == fields, f"CSV fields {list(rows[0].keys())}")
    check(all(row["placement"] == "built" for row in rows if row["routine"] != "calibration_short"
              and row["routine"] != "calibration_long"), "CSV: only rows as built without --placements")
    for routine in routines + ["null_routine"]:
        for text in texts:
            samples = [row for row in rows if row["routine"] == routine and row["text"] == text]
            if samples and samples[0]["check"] == "wrong":
                continue
            check(len(samples) == SAMPLES, f"CSV: {len(samples)} samples of {routine} on {text}")
            check(all(int(row["ticks"]) > 0 and int(row["calls"]) == 50 for row in samples), "CSV ticks")
            if routine != "null_routine":
                check(all(row["check"] == "ok" for row in samples), f"CSV check of {routine}")
                float(samples[0]["net_ticks_per_call"])
    for text, hex_bytes in GIVEN_TEXTS.items():
        check(any(row["text"] == text and row["text_hex"] == hex_bytes for row in rows), f"CSV text {text}")
    for chain in ("calibration_short", "calibration_long"):
        check(sum(row["routine"] == chain for row in rows) == SAMPLES, f"CSV {chain} rows")


def check_json(path, texts_expected):
    with open(path) as file:
        document = json.load(file)
    check(document["program"] == "hexlab", "JSON program")
    header = document["header"]
    for key in ("processor", "invariant_tsc", "hypervisor", "rdtscp", "confined_processor", "priority_raised",
                "serialisation", "samples", "warmup_rounds", "calls_per_sample", "seed"):
        check(key in header, f"JSON header lacks {key}")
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


def check_placements(command, folder):
    """Every contestant at every placement, in the table, the JSON and the CSV."""
    texts = ["ABCDEF01"] + ["9fA3c2E1"[:length] for length in SERIES_LENGTHS] + ["12 34"]
    result = run(command, "--placements", "--rank-by", "placements", "--samples", str(SAMPLES), "--warmup", "1",
                 "--calls", "50", "--text", "12 34", "--csv", "placed.csv", "--json", "placed.json", "--svg",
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
        if result_entry["routine"].startswith("cpp_"):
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
    check(len(series) == 10, f"SVG: {len(series)} series")
    for group in series:
        bands = [shape for shape in group.iter(svg + "polygon") if shape.get("class") == "placement-band"]
        check(len(bands) == (group.get("data-routine") in placed_routines),
              f'SVG: placement bands of {group.get("data-routine")}')
        for band in bands:
            check(len(band.get("points").split()) == 2 * len(SERIES_LENGTHS), "SVG: band outline")

    lines = result.stdout.decode("latin-1").split("\r\n")
    check(any("spread%" in line for line in lines), "table: no placement columns")
    check(any(line.startswith("ranked by:") and "placements" in line for line in lines), "table: ranking")


def main():
    command = sys.argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        result = run(command, "--samples", str(SAMPLES), "--warmup", "1", "--calls", "50", "--text", "12 34",
                     "--text-bytes", "31 32 00 33 34", "--csv", "run.csv", "--json", "run.json", "--svg",
                     "run.svg", folder=folder)
        check(result.returncode == 0, f"exit code {result.returncode}: {result.stderr!r}")
        texts = ["ABCDEF01"] + ["9fA3c2E1"[:length] for length in SERIES_LENGTHS] + list(GIVEN_TEXTS)
        routines = check_json(f"{folder}/run.json", texts)
        check_table(result.stdout, routines, texts)
        check_csv(f"{folder}/run.csv", routines, texts)
        check_svg(f"{folder}/run.svg", routines)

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
    print("ok")


if __name__ == "__main__":
    main()
