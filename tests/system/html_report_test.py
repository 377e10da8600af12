#!/usr/bin/env python3
"""hexlab's HTML reports opened in a real browser (headless Chromium): the
page's DOM after its scripts ran holds every routine and text with the
figures of the run's JSON, no script error and no blocked request, and
every chart drew; strings from the command line and from result files show
as text, never as elements. Each report is also drawn to a PNG beside it.

usage: html_report_test.py SCENARIO CHROMIUM OUTPUT_FOLDER COMMAND...
  SCENARIO: run, hostile, merge, compare, detects
  OUTPUT_FOLDER: where the reports and their screenshots are kept
  COMMAND: hexlab, after any emulator
"""

import copy
import html.parser
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 120
BROWSER_TIMEOUT = 60
# A short run: 2 launches of 40 rounds, enough for intervals over launches.
SHORT_RUN = ["--samples", "40", "--warmup", "1", "--calls", "1000", "--launches", "2"]
HOSTILE_TEXTS = ["<script>document.title='owned'</script>", "\"'><img src=x onerror=alert(1)>", "&amp;&lt;"]


def check(condition, message):
    if not condition:
        sys.exit("FAIL: " + message)


def run(command, arguments, folder):
    return subprocess.run(command + arguments, cwd=folder, capture_output=True, timeout=TIMEOUT)


class Node:
    def __init__(self, tag, attributes, parent):
        self.tag, self.attributes, self.parent = tag, dict(attributes), parent
        self.children, self.text = [], ""

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find_all(self, tag=None, **attributes):
        return [node for node in self.walk() if (tag is None or node.tag == tag) and
                all(node.attributes.get(name.replace("_", "-")) == value for name, value in attributes.items())]

    def all_text(self):
        return self.text + "".join(child.all_text() for child in self.children)

    def classes(self):
        return (self.attributes.get("class") or "").split()


VOID = {"meta", "link", "br", "hr", "img", "input", "col", "area", "base", "embed", "source", "track", "wbr"}


class Tree(html.parser.HTMLParser):
    """The DOM as Chromium dumps it, as a tree of Nodes."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", {}, None)
        self.current = self.root
        self.feed(text)

    def handle_starttag(self, tag, attributes):
        node = Node(tag, attributes, self.current)
        self.current.children.append(node)
        if tag not in VOID:
            self.current = node

    def handle_startendtag(self, tag, attributes):
        self.current.children.append(Node(tag, attributes, self.current))

    def handle_endtag(self, tag):
        node = self.current
        while node is not self.root and node.tag != tag:
            node = node.parent
        if node is not self.root:
            self.current = node.parent

    def handle_data(self, data):
        if self.current.children:
            self.current.children[-1].tail = getattr(self.current.children[-1], "tail", "") + data
        self.current.text += data


def browser_command(chromium, profile):
    command = [chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--enable-logging=stderr", "--v=0",
               f"--user-data-dir={profile}"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium's sandbox refuses to start as root
    return command


def open_page(chromium, path, folder, fragment=""):
    """The page's DOM after its scripts ran, and the console lines the browser logged."""
    profile = tempfile.mkdtemp(dir=folder)
    try:
        result = subprocess.run(browser_command(chromium, profile) + ["--dump-dom", "file://" + os.path.abspath(path) + fragment],
                                capture_output=True, timeout=BROWSER_TIMEOUT)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(result.returncode == 0, f"{path}: the browser exited with {result.returncode}: {result.stderr[-2000:]!r}")
    console = [line for line in result.stderr.decode("utf-8", "replace").splitlines() if ":CONSOLE" in line]
    return Tree(result.stdout.decode("utf-8")).root, console


def screenshot(chromium, path, folder):
    picture = os.path.splitext(path)[0] + ".png"
    profile = tempfile.mkdtemp(dir=folder)
    try:
        result = subprocess.run(browser_command(chromium, profile) +
                                ["--window-size=1400,2400", "--screenshot=" + os.path.abspath(picture),
                                 "file://" + os.path.abspath(path)],
                                capture_output=True, timeout=BROWSER_TIMEOUT)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(result.returncode == 0 and os.path.getsize(picture) > 10000,
          f"{path}: no screenshot ({result.returncode}): {result.stderr[-2000:]!r}")


def check_page_ran(document, console, name):
    """No script error, no request the page's policy blocked, the script ran."""
    page = document.find_all("html")[0]
    errors = document.find_all(id="page-errors")
    check(errors and errors[0].all_text().strip() == "" and page.attributes.get("data-errors") is None,
          f"{name}: the page reports errors: {errors[0].all_text() if errors else 'no error box'!r}")
    check(page.attributes.get("data-ready") == "yes", f"{name}: the page's script did not finish")
    check(not console, f"{name}: the browser's console says {console[:3]}")
    policies = [meta.attributes.get("content", "") for meta in document.find_all("meta")
                if meta.attributes.get("http-equiv") == "Content-Security-Policy"]
    check(policies and policies[0].startswith("default-src 'none'"), f"{name}: no policy that fetches nothing")
    scripts = document.find_all("script")
    check(len(scripts) == 2 and all("src" not in script.attributes for script in scripts),
          f"{name}: scripts other than the page's two: {[script.attributes for script in scripts]}")
    for node in document.walk():
        handlers = [attribute for attribute in node.attributes if attribute.startswith("on")]
        check(not handlers, f"{name}: an element <{node.tag}> with {handlers}")
        check(node.tag not in ("img", "iframe", "object", "embed", "link"), f"{name}: an element <{node.tag}>")


def close(a, b):
    return math.isclose(float(a), b, rel_tol=1e-9, abs_tol=1e-9)


def check_run_page(document, result_json, name, length_series=True):
    """Every routine and text of the JSON in the table and the strips, with its figures."""
    rows = {(row.attributes["data-routine"], row.attributes["data-text"]): row
            for row in document.find_all("tr") if "data-estimate" in row.attributes and "data-text" in row.attributes}
    strips = {(figure.attributes["data-routine"], figure.attributes["data-text"]): figure
              for figure in document.find_all("figure") if "rounds" in figure.classes()}
    timed = [entry for entry in result_json["results"] if "cycles_per_call" in entry]
    check(timed, f"{name}: nothing timed in the JSON")
    for entry in timed:
        key = (entry["routine"], entry["text"])
        figures = entry["cycles_per_call"]
        check(key in rows, f"{name}: no table row for {key}")
        row = rows[key]
        for attribute, field in (("data-estimate", "estimate"), ("data-ci-low", "ci_low"), ("data-ci-high", "ci_high")):
            check(close(row.attributes[attribute], figures[field]),
                  f"{name}: {key} {attribute} {row.attributes[attribute]} against the JSON's {figures[field]}")
        shown = row.find_all("td")[3].all_text()
        check(shown == f"{figures['estimate']:.2f}", f"{name}: {key} shows {shown} for {figures['estimate']}")
        check(key in strips, f"{name}: no strip of rounds for {key}")
        strip = strips[key].find_all("svg")[0]
        check(close(strip.attributes["data-estimate"], figures["estimate"]), f"{name}: {key}: the strip's figure")
        dots = sum(int(path.attributes["data-dots"]) for path in strip.find_all("path")
                   if {"counted", "left-out"} & set(path.classes()))
        rounds = sum(1 for value in entry["net_ticks_per_call"] if value is not None and math.isfinite(value))
        check(dots == rounds > 0, f"{name}: {key}: {dots} dots drawn for {rounds} rounds")
        paths = [path for path in strip.find_all("path") if "counted" in path.classes()]
        check(paths and all(re.fullmatch(r"M-?\d+ -?\d+h0(m-?\d+ ?-?\d+h0)*", path.attributes["d"]) for path in paths),
              f"{name}: {key}: an empty or malformed strip")
        launches = [float(dot.attributes["data-value"]) for dot in strip.find_all("circle")
                    if "launch-figure" in dot.classes()]
        expected = [value for value in entry["launches"]["cycles_per_call"] if value is not None]
        check(len(launches) == len(expected) and all(close(a, b) for a, b in zip(launches, expected)),
              f"{name}: {key}: launch dots {launches} against the JSON's {expected}")
        if "to_the_limit" in entry:
            limit = [cell for cell in row.find_all("td") if "data-limit" in cell.attributes]
            distance = entry["to_the_limit"]
            # A difference to a limit under one cycle has no factor to sort by.
            sort_key = limit[0].attributes["data-sort"] if limit else None
            check(limit and limit[0].attributes["data-limit"] == distance["limit"] and
                  (distance["limit"] == entry["routine"] or
                   (sort_key == "" if distance["ratio"] is None else close(sort_key, distance["ratio"]))),
                  f"{name}: {key}: the distance to the limit against the JSON's {entry['to_the_limit']}")
        if "relative" in entry:
            ratio = row.find_all("td")[-2].all_text()
            check(ratio.startswith(f"{entry['relative']['ratio']:.3f}"), f"{name}: {key}: ratio {ratio}")
    length_chart = [svg for svg in document.find_all("svg") if svg.attributes.get("class") != "rounds"]
    if length_series:
        check(length_chart and length_chart[0].find_all("g", **{"class": "series"}),
              f"{name}: the chart of cost against length has no series")
        # With --relative-to the chart's whiskers are the ratios' intervals.
        relative = any("relative" in entry for entry in result_json["results"])
        intervals = [line for line in length_chart[0].find_all("line") if "interval" in line.classes()]
        check(relative or intervals, f"{name}: the chart of cost against length draws no intervals")
    facts = [table for table in document.find_all("table") if "facts" in table.classes()]
    header = [row.find_all("td")[0].all_text() for row in facts[0].find_all("tr")] if facts else []
    for fact in ("processor", "calibration", "busy rounds", "launches"):
        check(fact in header, f"{name}: the header lacks {fact}: {header}")
    routines = {entry["routine"] for entry in result_json["results"]}
    texts = {text["text"] for text in result_json["texts"]}
    options = {select.attributes["id"]: {option.attributes["value"] for option in select.find_all("option")} - {""}
               for select in document.find_all("select")}
    check(options.get("routine-filter") == routines, f"{name}: the routine filter lists {options.get('routine-filter')}")
    check(options.get("text-filter") == texts, f"{name}: the text filter lists {options.get('text-filter')}")


def run_scenario(command, chromium, keep, folder):
    result = run(command, SHORT_RUN + ["--json", "run.json", "--html", "run.html"], folder)
    check(result.returncode == 0, f"run: exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "run.json"), encoding="utf-8") as file:
        result_json = json.load(file)
    path = os.path.join(folder, "run.html")
    document, console = open_page(chromium, path, folder)
    check_page_ran(document, console, "run")
    check_run_page(document, result_json, "run")
    # The address's fragment filters and sorts as the lists and the headings do.
    routine, text = "mrvhtodw3", "ABCDEF01"
    document, console = open_page(chromium, path, folder, f"#routine={routine}&sort=3")
    check_page_ran(document, console, "run filtered")
    rows = [row for row in document.find_all("tr") if "data-estimate" in row.attributes]
    shown = [row for row in rows if "hidden" not in row.attributes]
    check(shown and all(row.attributes["data-routine"] == routine for row in shown) and len(shown) < len(rows),
          f"run filtered: {len(shown)} of {len(rows)} rows shown, of {sorted({row.attributes['data-routine'] for row in shown})}")
    figures = [float(row.attributes["data-estimate"]) for row in rows]
    check(figures == sorted(figures), "run sorted by the figure: rows out of order")
    strips = [figure for figure in document.find_all("figure") if "hidden" not in figure.attributes]
    check(strips and all(figure.attributes["data-routine"] == routine for figure in strips),
          "run filtered: strips of other routines shown")
    document, console = open_page(chromium, path, folder, f"#text={text}")
    shown = [row for row in document.find_all("tr") if "data-estimate" in row.attributes and "hidden" not in row.attributes]
    check(shown and all(row.attributes["data-text"] == text for row in shown), "run filtered by text: other texts shown")
    shutil.copy(path, os.path.join(keep, "run.html"))
    screenshot(chromium, os.path.join(keep, "run.html"), folder)


def hostile_scenario(command, chromium, keep, folder):
    arguments = SHORT_RUN + ["--no-default-texts", "--only", "v_htodw,cpp_loop", "--relative-to", "cpp_loop",
                             "--text-bytes", "3c 2f 74 69 74 6c 65 3e ff c3 28 07", "--html", "hostile.html",
                             "--json", "hostile.json"]
    for text in HOSTILE_TEXTS:
        arguments += ["--text", text]
    result = run(command, arguments, folder)
    check(result.returncode == 0, f"hostile run: exit code {result.returncode}: {result.stderr!r}")
    path = os.path.join(folder, "hostile.html")
    document, console = open_page(chromium, path, folder)
    check_page_ran(document, console, "hostile run")
    check(document.find_all("title")[0].all_text().startswith("hexlab run"), "hostile run: the title was changed")
    with open(os.path.join(folder, "hostile.json"), encoding="utf-8") as file:
        result_json = json.load(file)
    check_run_page(document, result_json, "hostile run", length_series=False)
    check(document.find_all("table", id="relative"), "hostile run: no table of ratios with --relative-to")
    texts = [text["text"] for text in result_json["texts"]]
    # Shown as text: in the table, the captions or the list of wrong results.
    shown = document.find_all("body")[0].all_text()
    for text in texts:
        check(text in shown, f"hostile run: {text!r} not shown as text")
    shutil.copy(path, os.path.join(keep, "hostile.html"))
    screenshot(chromium, os.path.join(keep, "hostile.html"), folder)

HOSTILE_NAME = "<b id=injected>p</b>'\"&amp;"


def small_run(command, folder, name):
    """A short run's JSON, read back."""
    result = run(command, SHORT_RUN + ["--only", "v_htodw,p_htodw,mrvhtodw3", "--json", name], folder)
    check(result.returncode == 0, f"run: exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, name), encoding="utf-8") as file:
        return json.load(file)


def renamed(document):
    """The run with a hostile routine name and text, as both files of a compare have them."""
    other = copy.deepcopy(document)
    for entry in other["results"]:
        if entry["routine"] == "p_htodw":
            entry["routine"] = HOSTILE_NAME
        if entry["text"] == "9":
            entry["text"] = "</td><td onclick=x>"
    return other


def hostile_copy(document):
    """The run as another machine's, with a hostile processor, routine and text."""
    other = renamed(document)
    other["header"]["processor"] = "<script>document.title='owned'</script> \x1b[2J"
    return other


def merge_scenario(command, chromium, keep, folder):
    first = small_run(command, folder, "one.json")
    with open(os.path.join(folder, "two.json"), "w", encoding="utf-8") as file:
        json.dump(hostile_copy(first), file)
    result = run(command, ["merge", "one.json", "two.json", "--html", "merged.html"], folder)
    check(result.returncode == 0, f"merge: exit code {result.returncode}: {result.stderr!r}")
    path = os.path.join(folder, "merged.html")
    document, console = open_page(chromium, path, folder)
    check_page_ran(document, console, "merge")
    check(not document.find_all(id="injected"), "merge: an element from a routine's name")
    rows = {(row.attributes["data-routine"], row.attributes["data-text"]): row for row in document.find_all("tr")
            if "data-routine" in row.attributes}
    shared = [entry for entry in first["results"] if entry["routine"] != "p_htodw" and entry["text"] != "9"]
    for entry in shared:
        key = (entry["routine"], entry["text"])
        check(key in rows, f"merge: no row for {key}")
        cells = rows[key].find_all("td")[2:]
        check(len(cells) == 2, f"merge: {key}: {len(cells)} columns of runs")
        if "cycles_per_call" in entry and first["header"]["calibration"].get("usable", True):
            for cell in cells:
                check(close(cell.attributes["data-sort"], entry["cycles_per_call"]["estimate"]),
                      f"merge: {key}: {cell.attributes['data-sort']} against the JSON's estimate")
    shown = document.find_all("body")[0].all_text()
    for name in (HOSTILE_NAME, "</td><td onclick=x>", "<script>document.title='owned'</script>"):
        check(name in shown, f"merge: {name!r} not shown as text")
    check(document.find_all("title")[0].all_text().startswith("hexlab results"), "merge: the title was changed")
    bars = [bar for bar in document.find_all("rect") if "bar" in bar.classes()]
    check(bars, "merge: the chart has no bars")
    shutil.copy(path, os.path.join(keep, "merged.html"))
    screenshot(chromium, os.path.join(keep, "merged.html"), folder)


def compare_scenario(command, chromium, keep, folder):
    for name in ("old.json", "new.json"):
        document = renamed(small_run(command, folder, name))
        with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
            json.dump(document, file)
    result = run(command, ["compare", "old.json", "new.json", "--fail-above", "5", "--html", "compare.html"], folder)
    check(result.returncode in (0, 1, 3), f"compare: exit code {result.returncode}: {result.stderr!r}")
    path = os.path.join(folder, "compare.html")
    document, console = open_page(chromium, path, folder)
    check_page_ran(document, console, "compare")
    check(not document.find_all(id="injected"), "compare: an element from a routine's name")
    # The same table as the text: each row's cells, word for word.
    lines = result.stdout.decode("utf-8").split("\r\n")
    start = next(index for index, line in enumerate(lines) if line.split()[:2] == ["routine", "text"])
    table = [row for row in document.find_all("table", id="comparison")[0].find_all("tr") if row.find_all("td")]
    text_rows = lines[start + 1:start + 1 + len(table)]
    check(len(table) > 0 and len(text_rows) == len(table), f"compare: {len(table)} rows against {len(text_rows)}")
    for row, line in zip(table, text_rows):
        cells = " ".join(cell.all_text() for cell in row.find_all("td")).split()
        check(cells == line.split(), f"compare: the page's row {cells} against the text's {line!r}")
    # A forest row for each table row, at its change, coloured by its verdict.
    forest = [group for group in document.find_all("g") if "forest-row" in group.classes()]
    check(len(forest) == len(table), f"compare: {len(forest)} rows in the plot for {len(table)}")
    headings = [head.all_text() for head in document.find_all("table", id="comparison")[0].find_all("th")]
    for group, row in zip(forest, table):
        check(group.attributes.get("data-verdict") == row.attributes.get("data-verdict"), "compare: verdicts differ")
        change = [cell.all_text() for cell in row.find_all("td")][headings.index("change")]
        if change != "-":
            # The plot is in percent; a row whose old figure is below one
            # cycle gives its change in cycles, which the plot takes as
            # percent of one cycle.
            plotted = float(group.attributes["data-change"]) / (1 if change.endswith("%") else 100)
            check(f"{plotted:+.2f}" == change.rstrip("%"),
                  f"compare: the plot's change {group.attributes['data-change']} against the table's {change}")
            check(group.find_all("circle") and group.find_all("line"), "compare: a row without its dot and interval")
    check(document.find_all("rect", **{"class": "threshold"}), "compare: no threshold band")
    check(document.find_all("line", **{"class": "fail-above"}), "compare: no --fail-above line")
    shown = document.find_all("body")[0].all_text()
    for name in (HOSTILE_NAME, "</td><td onclick=x>"):
        check(name in shown, f"compare: {name!r} not shown as text")
    shutil.copy(path, os.path.join(keep, "compare.html"))
    screenshot(chromium, os.path.join(keep, "compare.html"), folder)


def detects_scenario(command, chromium, keep, folder):
    """The checks above catch what they look for: a script error and a
    blocked request, put into a copy of a report, are both found."""
    result = run(command, ["--samples", "4", "--warmup", "0", "--calls", "200", "--launches", "1",
                           "--no-default-texts", "--text", "12", "--only", "v_htodw", "--html", "small.html"], folder)
    check(result.returncode == 0, f"run: exit code {result.returncode}: {result.stderr!r}")
    with open(os.path.join(folder, "small.html"), encoding="utf-8") as file:
        page = file.read()
    broken = page.replace("<h1>", "<img src=\"http://192.0.2.1/x.png\"><script>notDefined();</script><h1>", 1)
    path = os.path.join(folder, "broken.html")
    with open(path, "w", encoding="utf-8") as file:
        file.write(broken)
    document, console = open_page(chromium, path, folder)
    said = document.find_all(id="page-errors")[0].all_text()
    check("script error" in said and "blocked" in said, f"broken page: the page says {said!r}")
    check(document.find_all("html")[0].attributes.get("data-errors") == "yes", "broken page: no error mark")
    check(len(console) >= 2, f"broken page: the console said {console}")


SCENARIOS = {"run": run_scenario, "hostile": hostile_scenario, "merge": merge_scenario, "compare": compare_scenario,
             "detects": detects_scenario}


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in SCENARIOS:
        sys.exit(__doc__)
    scenario, chromium, keep = sys.argv[1:4]
    command = [os.path.abspath(part) if os.path.exists(part) else part for part in sys.argv[4:]]
    check(shutil.which(chromium) is not None, f"{chromium} not found: tools/setup-debian installs it")
    os.makedirs(keep, exist_ok=True)
    with tempfile.TemporaryDirectory() as folder:
        SCENARIOS[scenario](command, chromium, keep, folder)


if __name__ == "__main__":
    main()
