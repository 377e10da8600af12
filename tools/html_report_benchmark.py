#!/usr/bin/env python3
"""How large hexlab's HTML report of a default run is, how long hexlab takes
to write it and how long headless Chromium takes to open and draw it.

Writing: each default run is traced (strace -f -ttt); the time from the
last launch's end (the parent's last wait4) to the first result file opened
holds the analysis and every writer. Runs with --json only and with --json
and --html alternate; the difference of their medians is the HTML writer's.
Opening: Chromium's wall time to --dump-dom (scripts ran) and to
--screenshot (drawn) the report, against the same for an empty page.

usage: html_report_benchmark.py HEXLAB [--runs N] [--chromium PATH]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time


def traced_gap(hexlab, arguments, folder):
    """Seconds from the last launch's end to the first result file opened."""
    trace = os.path.join(folder, "trace.txt")
    subprocess.run(["strace", "-f", "-ttt", "-e", "trace=wait4,openat", "-o", trace, hexlab] + arguments,
                   cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    last_wait, first_open = None, None
    with open(trace, encoding="utf-8", errors="replace") as file:
        for line in file:
            match = re.match(r"\d+\s+(\d+\.\d+)\s+(\w+)\((.*)", line)
            if not match:
                continue
            stamp, call, rest = float(match.group(1)), match.group(2), match.group(3)
            if call == "wait4" and "= -1" not in rest and first_open is None:
                last_wait = stamp
            if call == "openat" and last_wait is not None and re.search(r"\"[^\"]*run\.(json|html)[^\"]*\"", rest):
                first_open = stamp
                break
    return first_open - last_wait


def browser(chromium, folder, extra, page):
    profile = tempfile.mkdtemp(dir=folder)
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}"] + extra
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    started = time.monotonic()
    subprocess.run(command + ["file://" + page], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    took = time.monotonic() - started
    shutil.rmtree(profile, ignore_errors=True)
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("hexlab")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chromium", default="chromium")
    options = parser.parse_args()
    hexlab = os.path.abspath(options.hexlab)
    with open("/proc/loadavg", encoding="ascii") as file:
        print("load before:", file.read().strip())
    with tempfile.TemporaryDirectory() as folder:
        without, with_html, sizes = [], [], []
        for _ in range(options.runs):
            without.append(traced_gap(hexlab, ["--json", "run.json"], folder))
            with_html.append(traced_gap(hexlab, ["--json", "run.json", "--html", "run.html"], folder))
            sizes.append(os.path.getsize(os.path.join(folder, "run.html")))
        page = os.path.join(folder, "run.html")
        empty = os.path.join(folder, "empty.html")
        with open(empty, "w", encoding="ascii") as file:
            file.write("<!DOCTYPE html><title>empty</title>")
        opened = {name: [browser(options.chromium, folder, extra, path) for _ in range(options.runs)]
                  for name, extra, path in (("dump-dom report", ["--dump-dom"], page),
                                            ("dump-dom empty", ["--dump-dom"], empty),
                                            ("screenshot report", ["--screenshot=" + folder + "/s.png",
                                                                   "--window-size=1400,2400"], page),
                                            ("screenshot empty", ["--screenshot=" + folder + "/e.png",
                                                                  "--window-size=1400,2400"], empty))}
    print(f"report size: {min(sizes)} to {max(sizes)} bytes over {options.runs} default runs")
    print(f"analysis and writers, --json only:  median {statistics.median(without) * 1000:.0f} ms "
          f"({min(without) * 1000:.0f} to {max(without) * 1000:.0f})")
    print(f"analysis and writers, --json --html: median {statistics.median(with_html) * 1000:.0f} ms "
          f"({min(with_html) * 1000:.0f} to {max(with_html) * 1000:.0f})")
    print(f"the HTML writer: about {(statistics.median(with_html) - statistics.median(without)) * 1000:.0f} ms")
    for name, times in opened.items():
        print(f"chromium {name}: median {statistics.median(times):.2f} s ({min(times):.2f} to {max(times):.2f})")
    with open("/proc/loadavg", encoding="ascii") as file:
        print("load after:", file.read().strip())


if __name__ == "__main__":
    main()
