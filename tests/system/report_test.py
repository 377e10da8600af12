#!/usr/bin/env python3
"""Runs hexbench and checks its whole report byte for byte, except the counts;
the processor line against what /proc/cpuinfo says of this machine.

usage: report_test.py SCENARIO EXPECTATIONS -- COMMAND...

EXPECTATIONS is the tests' table of what each contestant must be
(expectations.json): its labels and code size, in report order.

Scenarios:
  terminal    under a pseudo-terminal: a key typed during the measurements
              does not end the wait, "--- ok ---" stays without a line end
              until a key is sent, exit code 0, terminal settings restored
  interrupt   under a pseudo-terminal, Ctrl-C during the key wait: the
              terminal settings are restored
  no-input    standard input at end of file: the run ends by itself
  closed-input  no standard input at all: the run ends by itself
  closed-output standard output closed early: exit code 0 all the same
"""

import fcntl
import json
import os
import re
import select
import signal
import subprocess
import sys
import termios
import time

TITLE_1 = b"Test with case-insensitive variant of Varno's hex2dword algo"
TITLE_2 = b"with using simple string in .data section (not in the end of the buffer)."

# cycle label, size label, code size, in roster order: read by main()
ROWS = []
SERIES = 3
CLOSING = b"--- ok ---"

# Each run takes 200 ms a measurement; this leaves room for a loaded machine.
RUN_TIMEOUT = 120


def processor_line():
    """This machine's processor line, as its processor 0 reports brand text and
    flags to the kernel. The kernel trims the brand text, so trailing spaces
    may follow it in the report. With no SSE flag the line has no line end."""
    model = flags = None
    with open("/proc/cpuinfo", "rb") as cpuinfo:
        for line in cpuinfo:
            key, _, value = line.partition(b":")
            key = key.strip()
            if key == b"model name" and model is None:
                model = value.strip()
            elif key == b"flags" and flags is None:
                flags = value.split()
    if model is None or flags is None:
        fail("no model name or flags in /proc/cpuinfo")
    count = sum(flag in flags for flag in (b"sse", b"sse2", b"pni", b"ssse3"))  # pni is SSE3
    line = re.escape(model) + b" *"
    if count:
        line += re.escape(b" (SSE%d)\r\n" % count)
    return line


def report_pattern():
    """The report up to "--- ok ---"; each count is a group."""
    count = rb"(-?[0-9]+)"
    series = b"".join(count + re.escape(label + b"\r\n") for label, _, _ in ROWS) + re.escape(b"\r\n")
    sizes = b"".join(re.escape(label + b"\t" + str(size).encode() + b"\r\n") for _, label, size in ROWS)
    return re.compile(
        processor_line()
        + re.escape(TITLE_1 + b"\r\n" + TITLE_2 + b"\r\n\r\n")
        + series * SERIES
        + re.escape(b" \r\nCodesizes:\r\n")
        + sizes
        + re.escape(CLOSING),
        re.DOTALL,
    )


def check_report(output, ending):
    match = report_pattern().fullmatch(output[: len(output) - len(ending)] if ending else output)
    if not match:
        fail("report layout differs:\n" + repr(output))
    if ending and not output.endswith(ending):
        fail("report does not end in %r:\n%r" % (ending, output))
    counts = [int(c) for c in match.groups()]
    if any(c < -(2**31) or c >= 2**31 for c in counts):
        fail("a count outside 32 bits: %r" % counts)


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Terminal:
    """A pseudo-terminal whose slave side is the program's controlling
    terminal, standard input, output and error."""

    def __init__(self, echo):
        self.master, self.slave = os.openpty()
        attributes = termios.tcgetattr(self.slave)
        attributes[1] &= ~termios.OPOST  # the report's bytes unchanged, no LF to CR LF
        if echo:
            attributes[3] |= termios.ECHO | termios.ICANON
        else:
            attributes[3] = (attributes[3] | termios.ICANON) & ~termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW, attributes)
        self.settings = termios.tcgetattr(self.slave)
        self.output = b""

    def start(self, command):
        def become_controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        return subprocess.Popen(
            command,
            stdin=self.slave,
            stdout=self.slave,
            stderr=self.slave,
            start_new_session=True,
            preexec_fn=become_controlling_terminal,
        )

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while (left := end - time.monotonic()) > 0:
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    return
                if not chunk:
                    return
                self.output += chunk

    def read_until(self, text, seconds=RUN_TIMEOUT):
        end = time.monotonic() + seconds
        while text not in self.output:
            if time.monotonic() > end:
                fail("no %r within %d s; output so far:\n%r" % (text, seconds, self.output))
            self.read_for(0.05)

    def send(self, key):
        os.write(self.master, key)

    def check_settings_restored(self):
        if termios.tcgetattr(self.slave) != self.settings:
            fail("terminal settings differ after the run")


def wait_for(process, seconds=RUN_TIMEOUT):
    try:
        return process.wait(seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        fail("the program did not end within %d s" % seconds)


def end_with_key(tty, process, seconds=RUN_TIMEOUT):
    """One key, with no Enter, ends the wait: then the whole report, with
    the line end after "--- ok ---" and no echoed key before it, exit code 0,
    and the terminal as it was."""
    tty.send(b"k")
    code = wait_for(process, seconds)
    tty.read_for(0.2)
    check_report(tty.output, b"\r\n")
    if code != 0:
        fail("exit code %d" % code)
    tty.check_settings_restored()


def terminal(command):
    tty = Terminal(echo=False)  # a key typed early would otherwise be echoed into the report
    process = tty.start(command)
    tty.read_until(ROWS[0][0])
    tty.send(b"x")  # typed during the measurements: must not end the wait
    tty.read_until(CLOSING)
    tty.read_for(0.5)
    if process.poll() is not None:
        fail("the program ended without a key; output:\n%r" % tty.output)
    if not tty.output.endswith(CLOSING):
        fail("output after %r before a key:\n%r" % (CLOSING, tty.output))
    end_with_key(tty, process)


def interrupt(command):
    tty = Terminal(echo=True)
    process = tty.start(command)
    tty.read_until(CLOSING)
    tty.read_for(0.3)  # the wait has begun
    tty.send(b"\x03")
    code = wait_for(process)
    if code != -signal.SIGINT:
        fail("expected an end by SIGINT, got %d" % code)
    tty.check_settings_restored()


def run_piped(command, stdin):
    completed = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, timeout=RUN_TIMEOUT)
    check_report(completed.stdout, b"\r\n")
    if completed.returncode != 0:
        fail("exit code %d" % completed.returncode)


def no_input(command):
    run_piped(command, subprocess.DEVNULL)


def closed_input(command):
    def close_standard_input():
        os.close(0)

    completed = subprocess.run(
        command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, preexec_fn=close_standard_input,
        timeout=RUN_TIMEOUT,
    )
    check_report(completed.stdout, b"\r\n")
    if completed.returncode != 0:
        fail("exit code %d" % completed.returncode)


def closed_output(command):
    read_end, write_end = os.pipe()
    os.close(read_end)  # every write fails with EPIPE
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=write_end)
    os.close(write_end)
    code = wait_for(process)
    if code != 0:
        fail("exit code %d with a closed standard output" % code)


SCENARIOS = {
    "terminal": terminal,
    "interrupt": interrupt,
    "no-input": no_input,
    "closed-input": closed_input,
    "closed-output": closed_output,
}


def read_rows(path):
    with open(path, encoding="utf-8") as table:
        contestants = json.load(table)["contestants"]
    return [
        (row["cycle_label"].encode("latin-1"), row["size_label"].encode("latin-1"), row["code_size"])
        for row in contestants
    ]


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--" or sys.argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    ROWS.extend(read_rows(sys.argv[2]))
    if not ROWS:
        fail("no contestants in " + sys.argv[2])
    SCENARIOS[sys.argv[1]](sys.argv[4:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
