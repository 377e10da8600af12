#!/usr/bin/env python3
"""Runs hexbench the way a careless user would and checks that it keeps the
user's terminal, signals and priority as they were.

usage: hexbench_robustness_test.py SCENARIO EXPECTATIONS.json -- COMMAND...

Scenarios:
  stop-continue    Ctrl-Z during the key wait, twice: the terminal is as it
                   was while the program is stopped; after SIGCONT the wait
                   takes single keys again, without echo and without Enter
  ignored-signals  started with SIGINT, SIGHUP, SIGTERM and SIGQUIT ignored,
                   as from `trap '' INT ...; exec hexbench`: the signals
                   during the key wait change nothing, a key ends the run
  nice-19          started at nice 19: never runs below that priority, and
  nice-minus-15    at nice 19 again at the key wait; likewise at nice -15,
                   which is already above the high class (needs root, else
                   skipped with code 77)
"""

import os
import signal
import subprocess
import sys
import tempfile
import termios
import time

from report_test import CLOSING, ROWS, RUN_TIMEOUT, Terminal, check_report, end_with_key, fail, read_rows, wait_for

SKIPPED = 77

# A stand-in for an interactive shell: it leads the terminal's session and
# runs the program as the foreground job in a process group of its own. The
# kernel discards Ctrl-Z for a process whose group has no such parent, so
# without it the program could not be stopped at all.
JOB_SHELL = r"""
import fcntl, os, signal, subprocess, sys, termios
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
def foreground_job():
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
code = subprocess.call(sys.argv[1:], preexec_fn=foreground_job)
sys.exit(code if code >= 0 else 128 - code)
"""


def process_status(pid):
    """The state letter and the nice value from /proc/PID/stat."""
    with open("/proc/%d/stat" % pid, "rb") as stat:
        fields = stat.read().rpartition(b")")[2].split()
    return fields[0].decode(), int(fields[16])


def wait_until(condition, what, seconds=5):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            fail("no %s within %d s" % (what, seconds))
        time.sleep(0.01)


def key_wait_mode(settings):
    return not settings[3] & (termios.ICANON | termios.ECHO)


def stop_continue(command):
    tty = Terminal(echo=True)
    shell = subprocess.Popen(
        [sys.executable, "-c", JOB_SHELL, *command],
        stdin=tty.slave,
        stdout=tty.slave,
        stderr=tty.slave,
        start_new_session=True,
    )
    tty.read_until(CLOSING)
    tty.read_for(0.3)  # the wait has begun
    program = os.tcgetpgrp(tty.master)
    for round_number in (1, 2):
        os.kill(program, signal.SIGTSTP)
        wait_until(lambda: process_status(program)[0] == "T", "stop after SIGTSTP %d" % round_number)
        if termios.tcgetattr(tty.slave) != tty.settings:
            fail("stop %d: the terminal is still in the key-wait mode while stopped" % round_number)
        os.kill(program, signal.SIGCONT)
        wait_until(
            lambda: key_wait_mode(termios.tcgetattr(tty.slave)),
            "key-wait mode after SIGCONT %d" % round_number,
        )
        if shell.poll() is not None:
            fail("the program ended after stop %d; output:\n%r" % (round_number, tty.output))
    end_with_key(tty, shell, 10)


def ignored_signals(command):
    tty = Terminal(echo=True)
    process = tty.start(["bash", "-c", "trap '' INT HUP TERM QUIT; exec \"$@\"", "hexbench", *command])
    tty.read_until(CLOSING)
    tty.read_for(0.3)
    sends = [
        ("Ctrl-C", lambda: tty.send(b"\x03")),
        ("Ctrl-\\", lambda: tty.send(b"\x1c")),
        ("SIGHUP", lambda: os.kill(process.pid, signal.SIGHUP)),
        ("SIGTERM", lambda: os.kill(process.pid, signal.SIGTERM)),
    ]
    for name, send in sends:
        send()
        tty.read_for(0.3)
        if process.poll() is not None:
            fail("an ignored %s ended the program (%d)" % (name, process.returncode))
    if not key_wait_mode(termios.tcgetattr(tty.slave)):
        fail("the key-wait mode is gone after the ignored signals")
    end_with_key(tty, process, 10)


def written(output):
    """What the program wrote so far; a read that leaves the file offset it
    shares with the program alone."""
    return os.pread(output.fileno(), 1 << 20, 0)


def nice_kept(command, nice):
    if nice < os.getpriority(os.PRIO_PROCESS, 0) and os.geteuid() != 0:
        print("nice %d needs root" % nice, file=sys.stderr)
        sys.exit(SKIPPED)
    read_end, write_end = os.pipe()  # a standard input that only ends when closed
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(
            command,
            stdin=read_end,
            stdout=output,
            preexec_fn=lambda: os.setpriority(os.PRIO_PROCESS, 0, nice),
        )
        os.close(read_end)
        seen = set()
        end = time.monotonic() + RUN_TIMEOUT
        while True:
            seen.add(process_status(process.pid)[1])
            if written(output).endswith(CLOSING):
                break
            if process.poll() is not None or time.monotonic() > end:
                fail("no %r while watching the priority" % CLOSING)
            time.sleep(0.005)
        at_wait = process_status(process.pid)[1]
        os.close(write_end)  # the end of input ends the wait
        code = wait_for(process)
        check_report(written(output), b"\r\n")
    if code != 0:
        fail("exit code %d" % code)
    if max(seen) > nice:
        fail("started at nice %d, ran at nice %s" % (nice, sorted(seen)))
    if at_wait != nice:
        fail("started at nice %d, at nice %d after the measurements" % (nice, at_wait))


SCENARIOS = {
    "stop-continue": stop_continue,
    "ignored-signals": ignored_signals,
    "nice-19": lambda command: nice_kept(command, 19),
    "nice-minus-15": lambda command: nice_kept(command, -15),
}


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--" or sys.argv[1] not in SCENARIOS:
        print(__doc__, file=sys.stderr)
        return 2
    ROWS.extend(read_rows(sys.argv[2]))
    SCENARIOS[sys.argv[1]](sys.argv[4:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
