#!/usr/bin/env python3
"""Assembles a routine's source as the flat binary that hexlab --routine
takes as a .bin: NASM -f bin at address 0, cut from its entry (the label
stdcall_global names, else the first byte) to its entry's label .end (else
the end), so that the .bin is the routine's code and nothing else. For
routines that refer to no absolute address.

usage: flat_routine.py NASM SOURCE OUTPUT [INCLUDE_FOLDER...]
"""

import os
import re
import subprocess
import sys
import tempfile


def labels(map_text):
    found = {}
    for line in map_text.splitlines():
        match = re.fullmatch(r"\s*([0-9A-F]+)\s+[0-9A-F]+\s+(\S+)\s*", line)
        if match:
            found[match.group(2)] = int(match.group(1), 16)
    return found


def main():
    nasm, source, output = sys.argv[1:4]
    includes = ["-I" + os.path.join(folder, "") for folder in sys.argv[4:]]
    with tempfile.TemporaryDirectory() as scratch:
        prelude = os.path.join(scratch, "prelude.inc")
        with open(prelude, "w") as file:
            file.write("bits 32\n[map symbols]\n")
        binary = os.path.join(scratch, "routine.bin")
        result = subprocess.run([nasm, "-f", "bin", "-Dhex_digit_table=0", "-Droutine_address=0", *includes,
                                 "-P", prelude, "-o", binary, source], capture_output=True, text=True)
        sys.stderr.write(result.stderr)
        if result.returncode != 0:
            sys.exit(result.returncode)
        with open(binary, "rb") as file:
            code = file.read()
    found = labels(result.stdout)
    entry = found.get("routine_entry", 0)
    end = len(code)
    for name, value in found.items():
        if value == entry and name != "routine_entry" and name + ".end" in found:
            end = found[name + ".end"]
    with open(output, "wb") as file:
        file.write(code[entry:end])


if __name__ == "__main__":
    main()
