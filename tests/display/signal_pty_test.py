#!/usr/bin/python3
"""Signals while a sketch is shown in the terminal: the picture's clean-up
(the kitty delete, the clear) goes out on every way out, before the terminal
leaves the alternate screen, and the exit code names the signal. Runs
display_demo (its path the first argument) in a pseudo-terminal with
scripted probe replies and no display."""
import os
import signal
import sys
import time

from pty_run import PROBE_REQUEST, PtyRun, run_cases

DEMO = sys.argv[1]

SIXEL = b"\x1b[4;500;800t\x1b[6;20;10t\x1b[?1;0;1024S\x1b[?63;1;2;4;6c"
KITTY = b"\x1b_Gi=31;OK\x1b\\\x1b[4;800;1200t\x1b[6;20;10t\x1b[?62;c"
CLEAR = b"\x1b[H\x1b[2J"
KITTY_DELETE = b"\x1b_Ga=d"
LEAVE_ALTERNATE = b"\x1b[?1049l"
CODES = {signal.SIGTERM: 143, signal.SIGHUP: 129, signal.SIGINT: 130}


def started(reply):
    run = PtyRun([DEMO])
    if not run.wait_output(PROBE_REQUEST, 5):
        run.finish(1)
        raise AssertionError("the probe was never sent")
    run.send(reply)
    return run


SIXEL_START = b"\x1bP0;1;0q"
KITTY_START = b"\x1b_Ga=T"


def check_clean_up(run, kitty, want_code, what):
    """Failures: the exit code, and the clean-up in the output after the
    picture's start."""
    p = []
    status = run.finish(5)
    if status != want_code:
        p.append(f"{what}: exit status {status}, not {want_code}")
    start = run.out.rfind(KITTY_START if kitty else SIXEL_START)
    if start < 0:
        return p + [f"{what}: no picture"]
    tail = bytes(run.out[start:])
    clear = tail.find(CLEAR)
    if clear < 0:
        p.append(f"{what}: no clear after the picture; tail {tail[-120:]!r}")
    if kitty and tail.find(KITTY_DELETE) < 0:
        p.append(f"{what}: the kitty picture was not deleted")
    leave = tail.find(LEAVE_ALTERNATE)
    if clear >= 0 and leave >= 0 and leave < clear:
        p.append(f"{what}: the clear came after the alternate screen was left")
    return p


def signal_while_the_sketch_waits_for_its_key():
    p = []
    for reply, kitty in ((SIXEL, False), (KITTY, True)):
        for sig, code in CODES.items():
            what = f"{'kitty' if kitty else 'sixel'}, {sig.name}"
            run = started(reply)
            if not run.wait_log("present", 5):
                p.append(f"{what}: no picture; log {run.log()}")
                run.finish(1)
                continue
            os.kill(run.pid, sig)
            p += check_clean_up(run, kitty, code, what)
            run.cleanup()
    return p


def signal_while_the_terminal_takes_no_picture():
    # The terminal stops reading once the sixel has begun: the rest of it
    # fills the pseudo-terminal and the write hangs when the signal comes. The terminal reads again only after the 150 ms
    # in which the program would have come back on its own.
    p = []
    run = started(SIXEL)
    if not run.wait_output(SIXEL_START, 5):
        run.finish(1)
        return ["no picture"]
    os.kill(run.pid, signal.SIGTERM)
    time.sleep(0.3)
    p += check_clean_up(run, False, 143, "sixel written when the signal came")
    run.cleanup()
    return p


if __name__ == "__main__":
    sys.exit(run_cases([signal_while_the_sketch_waits_for_its_key,
                        signal_while_the_terminal_takes_no_picture]))
