#!/usr/bin/env python3
"""How large hexlab's HTML report of a default run is, how long hexlab takes
to write it and how long headless Chromium takes to open and draw it.

Writing: each default run goes on under gdb, which times the JSON and the
HTML writers from their entry to their return.
Opening: Chromium's wall time to --dump-dom (scripts ran) and to
--screenshot (drawn) the report, against the same for an empty page; and
the page's own timing of its navigation, in a copy with a script added.

usage: html_report_benchmark.py HEXLAB [--runs N] [--chromium PATH]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time


# Under gdb: each writer's wall time from its entry to its return (gdb's
# finish runs it at full speed), then the run goes on to write its files.
GDB_SCRIPT = """
import time
gdb.execute("set pagination off")
for name in ("json_text", "html_text"):
    gdb.Breakpoint(name)
gdb.execute("run")
while True:
    try:
        frame = gdb.selected_frame()
    except gdb.error:
        break
    name = frame.name() or ""
    started = time.monotonic()
    gdb.execute("finish", to_string=True)
    print("WRITER", name.split("[")[0], time.monotonic() - started)
    try:
        gdb.execute("continue", to_string=True)
    except gdb.error:
        break
"""


def writer_seconds(hexlab, arguments, folder):
    """Each writer's seconds in one run: {"json_text": s, "html_text": s}."""
    script = os.path.join(folder, "writers.py")
    with open(script, "w", encoding="ascii") as file:
        file.write(GDB_SCRIPT)
    result = subprocess.run(["gdb", "-q", "-batch", "-x", script, "--args", hexlab] + arguments, cwd=folder,
                            capture_output=True, text=True, check=True)
    seconds = {}
    for line in result.stdout.splitlines():
        if line.startswith("WRITER "):
            _, name, value = line.split()
            seconds[name] = float(value)
    return seconds


# Added to a copy of the report: when, after the navigation began, its
# document was parsed with its scripts run, and when it had loaded.
TIMING_SCRIPT = """<script>window.addEventListener("load", function () { setTimeout(function () {
  var t = performance.timing;
  document.body.setAttribute("data-timing", (t.domContentLoadedEventEnd - t.navigationStart) + " " +
                             (t.loadEventEnd - t.navigationStart)); }, 0); });</script></body>"""


def page_timing(chromium, folder, page):
    """Milliseconds from the navigation's start to the page parsed and loaded, as the page tells."""
    timed = os.path.join(folder, "timed.html")
    with open(page, encoding="utf-8") as source, open(timed, "w", encoding="utf-8") as target:
        target.write(source.read().replace("</body>", TIMING_SCRIPT))
    profile = tempfile.mkdtemp(dir=folder)
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}", "--dump-dom"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    dom = subprocess.run(command + ["file://" + timed], capture_output=True, text=True, check=True).stdout
    shutil.rmtree(profile, ignore_errors=True)
    parsed, loaded = dom.split('data-timing="', 1)[1].split('"', 1)[0].split()
    return int(parsed), int(loaded)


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
        json_times, html_times, sizes = [], [], []
        for _ in range(options.runs):
            seconds = writer_seconds(hexlab, ["--json", "run.json", "--html", "run.html"], folder)
            json_times.append(seconds["json_text"])
            html_times.append(seconds["html_text"])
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
        timings = [page_timing(options.chromium, folder, page) for _ in range(options.runs)]
    print(f"report size: {min(sizes)} to {max(sizes)} bytes over {options.runs} default runs")
    for name, times in (("JSON", json_times), ("HTML", html_times)):
        print(f"the {name} writer: median {statistics.median(times) * 1000:.0f} ms "
              f"({min(times) * 1000:.0f} to {max(times) * 1000:.0f})")
    for name, times in opened.items():
        print(f"chromium {name}: median {statistics.median(times):.2f} s ({min(times):.2f} to {max(times):.2f})")
    parsed, loaded = [timing[0] for timing in timings], [timing[1] for timing in timings]
    print(f"in the page, from the navigation's start: parsed and scripts run median {statistics.median(parsed)} ms "
          f"({min(parsed)} to {max(parsed)}), loaded median {statistics.median(loaded)} ms ({min(loaded)} to {max(loaded)})")
    with open("/proc/loadavg", encoding="ascii") as file:
        print("load after:", file.read().strip())


if __name__ == "__main__":
    main()
