#!/usr/bin/env python3
"""A short run of hexlab with CSV, JSON and SVG output, each parsed and
checked for its fields, then the fallback serialisation, a bad option, and
`compare` of two short runs.

usage: lab_smoke_test.py COMMAND...   (the program, after any emulator)
"""

import csv
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

HEADER_FACTS = ["processor", "invariant TSC", "hypervisor", "confined to", "priority", "serialisation",
                "frequency scaling", "calibration", "samples", "busy rounds", "outliers", "estimator"]
GIVEN_TEXTS = {"12 34": "3132203334", "12\\x0034": "3132003334"}
SAMPLES = 3
SERIES_LENGTHS = list(range(1, 9))
TIMEOUT = 120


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
              "cycles_per_call", "kept", "busy_round", "estimate_cycles", "ci_low_cycles", "ci_high_cycles"]
    check(list(rows[0].keys()) == fields, f"CSV fields {list(rows[0].keys())}")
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
                low, estimate, high = (float(samples[0][key]) for key in ("ci_low_cycles", "estimate_cycles",
                                                                           "ci_high_cycles"))
                check(low <= estimate <= high, f"CSV interval of {routine} on {text}")
                check(all(row["kept"] in ("0", "1") for row in samples), "CSV kept marks")
    for text, hex_bytes in GIVEN_TEXTS.items():
        check(any(row["text"] == text and row["text_hex"] == hex_bytes for row in rows), f"CSV text {text}")
    for chain in ("calibration_short", "calibration_long"):
        check(sum(row["routine"] == chain for row in rows) == SAMPLES, f"CSV {chain} rows")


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


def check_compare(command, folder, routines):
    second = run(command, "--time", "0.2", "--no-default-texts", "--text", "ABCDEF01", "--json", "again.json",
                 folder=folder)
    check(second.returncode == 0, f"second run: exit code {second.returncode}: {second.stderr!r}")
    compared = run(command, "compare", "run.json", "again.json", "--fail-above", "1000000", folder=folder)
    check(compared.returncode == 0, f"compare: exit code {compared.returncode}: {compared.stderr!r}")
    lines = compared.stdout.decode("latin-1").split("\r\n")
    heading = next((index for index, line in enumerate(lines) if line.startswith("routine ")), None)
    check(heading is not None, f"compare: no table in {lines}")
    check(lines[heading].split() == ["routine", "text", "old", "new", "change", "interval", "p", "verdict"],
          f"compare heading {lines[heading]!r}")
    rows = [line.split() for line in lines[heading + 1:] if line.split()[1:2] == ['"ABCDEF01"']]
    check(sorted(row[0] for row in rows) == sorted(routines), f"compare rows {rows}")
    check(all(row[-1] in ("faster", "slower", "same") for row in rows), "compare verdicts")
    check(any(line.startswith("only in ") and "run.json" in line for line in lines), "compare: texts in one file")

    with open(f"{folder}/notes.json", "w") as file:
        file.write("not json\n")
    bad = run(command, "compare", "run.json", "notes.json", folder=folder)
    lines = bad.stderr.decode("latin-1").splitlines()
    check(bad.returncode == 2 and len(lines) == 1 and "not JSON" in lines[0], f"compare of a text file: {lines}")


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
    print("ok")


if __name__ == "__main__":
    main()
