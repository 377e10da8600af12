#!/usr/bin/python3
"""What the busy rule reads, from hexlab result files of one launch each, as
a fixture (tests/hexlab/analysis/busy_recordings_test.cpp).

    tools/record_busy_signals.py RUN.json:NOTE... > fixture.json

Per recording: the calibration chain's and the wide adds' samples, the null
routine's and every timed cell's raw ticks with their calls, and the
processor watch's reference ticks per round; NOTE says what the machine did."""
import json
import sys


def pairs(samples):
    return [[sample["short_ticks"], sample["long_ticks"]] for sample in samples]


def recording(path, note):
    with open(path) as file:
        document = json.load(file)
    header = document["header"]
    calibration, wide = header["calibration"], header["wide_adds"]
    null = document["null_routine"]
    return {"note": note,
            "machine_busy": header["busy"]["machine_busy"],
            "chain": {"short_adds": calibration["short_chain_adds"], "long_adds": calibration["long_chain_adds"],
                      "samples": pairs(calibration["samples"])},
            "wide": {"short_adds": wide["short_adds"], "long_adds": wide["long_adds"],
                     "samples": pairs(wide["samples"])},
            "null": [{"calls": text["calls"], "ticks": text["ticks"], "short_calls": text.get("short_calls", 0),
                      "short_ticks": text.get("short_ticks", [])} for text in null],
            "texts": [entry["text"] for entry in null],
            "cells": [{"routine": entry["routine"], "text": entry["text"], "calls": entry["calls"],
                       "ticks": entry["raw_ticks"]} for entry in document["results"] if entry["raw_ticks"]],
            "reference_ticks": [entry.get("reference_ticks_per_call") for entry in document["layout"]["rounds"]]}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    recordings = [recording(*argument.split(":", 1)) for argument in sys.argv[1:]]
    json.dump({"recordings": recordings}, sys.stdout, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
