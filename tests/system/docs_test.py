#!/usr/bin/env python3
"""The README's and the docs' hexlab commands, held to the program.

Every `hexlab` command in a ```sh block of README.md and docs/*.md names only
options that its command's --help lists, and the README's commands run as
written, one after another in a fresh folder (runs shortened by --time and
--launches, added where the command sets neither), without a usage error or
a crash.

usage: docs_test.py PROJECT_DIR [EMULATOR...] HEXLAB
"""

import csv
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# hexlab, or the copy of it that the README keeps before a rebuild.
PROGRAM = re.compile(r"^(?:build/(?:linux|win32)/hexlab/|\./)?hexlab(?:-before)?(?:\.exe)?$")
COMMANDS = ("run", "compare", "merge")
USAGE_EXIT = 2
# A run shortened for the test: enough rounds for every figure, in well under a second.
SHORT_RUN = ["--time", "0.3", "--launches", "2"]


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def shell_blocks(path):
    """The lines of every ```sh block, continuation lines joined."""
    lines, inside, pending = [], False, ""
    with open(path, encoding="utf-8") as file:
        for raw in file:
            line = raw.rstrip("\n")
            if line.startswith("```"):
                inside = not inside and line.strip() in ("```sh", "```bash")
                continue
            if not inside:
                continue
            pending += line
            if pending.endswith("\\"):
                pending = pending[:-1] + " "
                continue
            lines.append(pending)
            pending = ""
    return lines


def hexlab_commands(line):
    """The hexlab command of a shell line as its words, or None; a comment and
    anything after a pipe or redirection are left off."""
    words = shlex.split(line, comments=True)
    if not words or not PROGRAM.match(words[0]):
        return None
    for index, word in enumerate(words):
        if word in ("|", ">", ">>", "<", "2>", "&&", ";") or word.startswith((">", "2>")):
            return words[:index], words[index:]
    return words, []


def command_of(words):
    return words[1] if len(words) > 1 and words[1] in COMMANDS else "run"


def options_of(words):
    return {word.split("=", 1)[0] for word in words[1:] if word.startswith("--")}


def help_options(program, command):
    arguments = program + ([] if command == "run" else [command]) + ["--help"]
    result = subprocess.run(arguments, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        fail(f"{' '.join(arguments)} exited {result.returncode}")
    return set(re.findall(r"--[a-z][a-z0-9-]*", result.stdout))


def check_options(program, documents):
    known = {command: help_options(program, command) for command in COMMANDS}
    for path, lines in documents.items():
        for line in lines:
            parsed = hexlab_commands(line)
            if not parsed:
                continue
            words, _ = parsed
            unknown = options_of(words) - known[command_of(words)]
            if unknown:
                fail(f"{os.path.basename(path)}: {line!r} names {sorted(unknown)}, which hexlab does not take")


def runnable(words):
    """The command as the test runs it: a run shortened unless it sets its time."""
    if command_of(words) == "run" and not options_of(words) & {"--time", "--samples", "--routine-template", "--help"}:
        given = options_of(words)
        extra = [] if "--launches" in given else SHORT_RUN[2:]
        return words + SHORT_RUN[:2] + extra
    return words


def run_readme(program, project, lines):
    with tempfile.TemporaryDirectory() as folder:
        for line in lines:
            parsed = hexlab_commands(line)
            if not parsed:
                continue
            words, rest = parsed
            arguments = program + runnable(words)[1:]
            output = None
            if rest[:1] == [">"] and len(rest) > 1:
                output = open(os.path.join(folder, rest[1]), "w", encoding="utf-8")
            try:
                result = subprocess.run(arguments, cwd=folder, stdout=output or subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, timeout=120,
                                        env=dict(os.environ, PATH=os.environ.get("PATH", "")))
            finally:
                if output:
                    output.close()
            if result.returncode == USAGE_EXIT or result.returncode < 0 or result.returncode > 128:
                fail(f"README: {line!r} exited {result.returncode}: {result.stderr.strip()[-300:]!r}")


def json_keys(value, keys):
    if isinstance(value, dict):
        for key, inner in value.items():
            keys.add(key)
            json_keys(inner, keys)
    elif isinstance(value, list):
        for inner in value[:4]:
            json_keys(inner, keys)
    return keys


def check_result_keys(program, project):
    """A run with everything that adds keys: launches, placements, a ratio,
    both modes; each key and CSV column must be in the result files' page."""
    with open(os.path.join(project, "docs", "result-files.md"), encoding="utf-8") as file:
        page = file.read()
    with tempfile.TemporaryDirectory() as folder:
        arguments = program + ["--time", "0.4", "--launches", "2", "--placements", "--relative-to", "mrvhtodw3",
                               "--mode", "both", "--only", "v_htodw,mrvhtodw3,limit_ssse3", "--json", "run.json",
                               "--csv", "run.csv"]
        result = subprocess.run(arguments, cwd=folder, capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            fail(f"the run for the result files' keys exited {result.returncode}: {result.stderr.strip()[-300:]!r}")
        with open(os.path.join(folder, "run.json"), encoding="utf-8") as file:
            keys = json_keys(json.load(file), set())
        with open(os.path.join(folder, "run.csv"), encoding="latin-1") as file:
            columns = next(csv.reader(line for line in file if not line.startswith("#")))
    missing = sorted(key for key in keys | set(columns) if f"`{key}`" not in page and f"`{key}[]`" not in page)
    if missing:
        fail(f"docs/result-files.md names no {missing}")


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return USAGE_EXIT
    project, program = sys.argv[1], sys.argv[2:]
    readme = os.path.join(project, "README.md")
    documents = {readme: shell_blocks(readme)}
    docs = os.path.join(project, "docs")
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            documents[os.path.join(docs, name)] = shell_blocks(os.path.join(docs, name))
    if not any(hexlab_commands(line) for line in documents[readme]):
        fail("README.md shows no hexlab command")
    check_options(program, documents)
    run_readme(program, project, documents[readme])
    check_result_keys(program, project)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
