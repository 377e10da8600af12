#!/usr/bin/env python3
"""Holds the built code to the instruction listings of the expectations
table: every contestant from its entry over its code size, one timed stretch
of hexbench and one sampler of hexlab, each up to its return; and that hexlab
holds its contestants, and its samplers, each on a page of their own. The listings
give mnemonics and operands in order; branch targets name a label of the
listing, data addresses a symbol.

usage: listing_test.py OBJDUMP NM EXPECTATIONS HEXBENCH HEXLAB
"""

import json
import re
import subprocess
import sys

# Mnemonics the disassembler spells otherwise than the listings.
ALIASES = {"jz": "je", "jnz": "jne", "jc": "jb", "jnc": "jae", "cmovc": "cmovb", "cmovnc": "cmovae", "sal": "shl"}
BRANCHES = re.compile(r"^(j[a-z]+|call|loop[a-z]*)$")
NUMBER = re.compile(r"\b(0x[0-9a-f]+|[0-9][0-9a-f]*h|[0-9]+)\b")
SIZE = re.compile(r"\b(byte|word|dword|qword)( ptr)? ")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(command):
    completed = subprocess.run(command, capture_output=True, text=True)
    if completed.returncode != 0:
        fail("%s: %s" % (" ".join(command), completed.stderr.strip()))
    return completed.stdout


def plain_name(symbol):
    """A symbol without the win32 decoration: _name, _name@4."""
    if symbol.startswith("_"):
        symbol = symbol[1:]
    return re.sub(r"@[0-9]+$", "", symbol)


class Symbols:
    def __init__(self, nm, program):
        self.address = {}
        for line in run([nm, program]).splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] not in "aA":
                self.address.setdefault(plain_name(fields[2]), int(fields[0], 16))
        self.sorted = sorted((address, name) for name, address in self.address.items())

    def at(self, address):
        """name or name+offset for an address inside a symbol's first 64 bytes."""
        best = None
        for symbol_address, name in self.sorted:
            if symbol_address > address:
                break
            best = (symbol_address, name)
        if best is None or address - best[0] >= 64:
            return None
        return best[1] if address == best[0] else "%s+%d" % (best[1], address - best[0])


def canonical_number(match):
    token = match.group(1)
    value = int(token[:-1], 16) if token.endswith("h") else int(token, 0)
    return "0x%x" % value


def canonical(mnemonic, operands):
    """One spelling of an instruction. Operand sizes count only where the
    registers leave them open: in movzx and movsx, and with no register."""
    mnemonic = ALIASES.get(mnemonic, mnemonic)
    parts = [re.sub(r"\s+", " ", part).strip() for part in operands.lower().split(",")] if operands else []
    parts = [SIZE.sub(lambda m: m.group(1) + " ", part) for part in parts]
    has_register = any(not part.startswith(("byte", "word", "dword", "qword", "[")) and not NUMBER.fullmatch(part)
                       for part in parts)
    if has_register and not mnemonic.startswith(("movzx", "movsx")):
        parts = [SIZE.sub("", part) for part in parts]
    parts = [NUMBER.sub(canonical_number, re.sub(r"\s+(?!\[)", "", part)) for part in parts]
    parts = [re.sub(r"\*0x1\b", "", part) for part in parts]  # a scale of 1 is no scale
    return (mnemonic + " " + ", ".join(parts)).strip()


def expected_lines(listing):
    """(label of each index, instructions) of a listing of the table."""
    labels, instructions = {}, []
    for line in listing:
        if line.endswith(":"):
            labels[line[:-1]] = len(instructions)
            continue
        mnemonic, _, operands = line.partition(" ")
        instructions.append((mnemonic, operands))
    return labels, instructions


def disassemble(objdump, program, start, stop, symbols):
    """[(address, mnemonic, operands)] from start to stop, fillers left out."""
    text = run([objdump, "-d", "-M", "intel", "--no-show-raw-insn", "--start-address=%d" % start,
                "--stop-address=%d" % stop, program])
    found = []
    for line in text.splitlines():
        match = re.match(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$", line)
        if not match:
            continue
        address, mnemonic, operands = int(match.group(1), 16), match.group(2), match.group(3)
        if mnemonic.startswith("nop") or mnemonic in ("xchg",) and operands == "ax,ax":
            continue  # alignment filler
        operands = re.sub(r"\s*#.*$", "", operands)
        branch_target = re.match(r"^([0-9a-f]+)\s*<.*>$", operands)
        if branch_target:
            operands = "@%d" % int(branch_target.group(1), 16)
        else:
            operands = re.sub(r"ds:0x([0-9a-f]+)", lambda m: "[0x%s]" % m.group(1), operands)

            def symbolic(m):
                name = symbols.at(int(m.group(0), 16)) if int(m.group(0), 16) >= 0x10000 else None
                return name if name else m.group(0)

            operands = re.sub(r"0x[0-9a-f]+", symbolic, operands)
        found.append((address, mnemonic, operands))
    return found


def compare(what, listing, built):
    labels, instructions = expected_lines(listing)
    index_of = {address: i for i, (address, _, _) in enumerate(built)}
    lines = []
    for i, (address, mnemonic, operands) in enumerate(built):
        if operands.startswith("@"):
            target = int(operands[1:])
            if target in index_of:
                names = [label for label, at in labels.items() if at == index_of[target]]
                operands = names[0] if names else "instruction %d" % index_of[target]
            else:
                operands = symbols_of_program.at(target) or hex(target)
        lines.append(canonical(mnemonic, operands))
    wanted = [canonical(mnemonic, operands) for mnemonic, operands in instructions]
    if lines != wanted:
        report = ["%s differs from its listing:" % what]
        for i in range(max(len(lines), len(wanted))):
            have = lines[i] if i < len(lines) else "(nothing)"
            want = wanted[i] if i < len(wanted) else "(nothing)"
            report.append("%s %3d  built: %-32s listed: %s" % ("  " if have == want else "!!", i, have, want))
        fail("\n".join(report))


def up_to_return(built):
    for i, (_, mnemonic, _) in enumerate(built):
        if mnemonic == "ret":
            return built[: i + 1]
    return built


symbols_of_program = None


def check_program(objdump, nm, program, items):
    global symbols_of_program
    symbols_of_program = symbols = Symbols(nm, program)
    for what, symbol, size, listing in items:
        if symbol not in symbols.address:
            fail("no symbol %s in %s" % (symbol, program))
        start = symbols.address[symbol]
        built = disassemble(objdump, program, start, start + (size or 1024), symbols)
        if size is None:
            built = up_to_return(built)
        compare(what, listing, built)
    print("%s: %d listings as expected" % (program, len(items)))


def check_pinned(program, page_symbol, names):
    """In hexlab the contestants, the samplers and the baselines each follow
    a page boundary of their own, so that no other code, whatever its size,
    can move them in their lines."""
    page = symbols_of_program.address.get(page_symbol)
    if page is None or page % 4096:
        fail("%s: no %s on a page boundary" % (program, page_symbol))
    for name in names:
        if not page <= symbols_of_program.address[name] < page + 4096:
            fail("%s: %s not in the page after %s" % (program, name, page_symbol))


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, nm, table_path, hexbench, hexlab = sys.argv[1:]
    with open(table_path, encoding="utf-8") as table_file:
        table = json.load(table_file)
    contestants = [(row["name"], row["name"], row["code_size"], row["listing"]) for row in table["contestants"]]
    stretch = table["timed_stretch"]
    sampler = table["lab_sampler"]
    check_program(objdump, nm, hexbench,
                  contestants + [("timed stretch " + stretch["symbol"], stretch["symbol"], None, stretch["listing"])])
    check_program(objdump, nm, hexlab, [("sampler " + sampler["symbol"], sampler["symbol"], None, sampler["listing"])])
    check_pinned(hexlab, "contestants_page", [name for name, _, _, _ in contestants])
    check_pinned(hexlab, "samplers_page", ["null_routine", sampler["symbol"]])
    check_pinned(hexlab, "baselines_page", ["cpp_loop", "cpp_from_chars", "limit_ssse3"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
