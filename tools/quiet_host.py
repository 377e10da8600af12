"""Waits for the host to leave our cores to us. On these shared machines
another guest's thread takes the second thread of every core for minutes at
a time, and every routine then runs 1.5 to 2 times as slow; a goal stated
for a quiet host is measured in the spells between. A probe is one short
launch of hexlab: quiet when its wide adds run at least QUIET_WIDE_ADDS a
core cycle and its v_htodw is within QUIET_MARGIN of the quickest any probe
saw (the wide adds alone have read quiet while every routine ran 1.6 times
as slow)."""
import json
import os
import subprocess
import tempfile
import time

QUIET_WIDE_ADDS = 3.85
QUIET_MARGIN = 1.02
PROBES_IN_A_ROW = 2


class QuietHost:
    """Probes until the host is quiet, at most `most_seconds` a wait; counts
    the waits and the seconds they took, and those that found no quiet."""

    def __init__(self, hexlab, most_seconds=180, prefix=()):
        self.command = list(prefix) + [hexlab, "--launches", "1", "--time", "0.2", "--only", "v_htodw,Tehex2dw"]
        self.most_seconds = most_seconds
        self.quickest = None
        self.waits, self.seconds, self.not_found = 0, 0.0, 0

    def probe(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "probe.json")
            subprocess.run(self.command + ["--json", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                with open(path) as file:
                    document = json.load(file)
            except (OSError, ValueError):
                return False
        wide = document["header"]["busy"].get("wide_adds_per_cycle") or 0
        figure = next((result["cycles_per_call"]["estimate"] for result in document["results"]
                       if result["routine"] == "v_htodw" and result["text"] == "ABCDEF01"
                       and "cycles_per_call" in result), None)
        if figure is None:
            return False
        self.quickest = figure if self.quickest is None else min(self.quickest, figure)
        return wide >= QUIET_WIDE_ADDS and figure <= QUIET_MARGIN * self.quickest

    def wait(self):
        started = time.monotonic()
        in_a_row = 0
        while in_a_row < PROBES_IN_A_ROW:
            if time.monotonic() - started > self.most_seconds:
                self.not_found += 1
                break
            in_a_row = in_a_row + 1 if self.probe() else 0
        self.waits += 1
        self.seconds += time.monotonic() - started

    def summary(self):
        return (f"waited for a quiet host before {self.waits} runs, {self.seconds:.0f} s in all"
                + (f", {self.not_found} waits ended at {self.most_seconds} s without one" if self.not_found else ""))
