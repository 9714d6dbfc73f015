#!/usr/bin/python3
"""The terminal probe of the display adapter against scripted replies, in a
pseudo-terminal: sixel, kitty, neither, no answer at all, tmux, and replies
mixed with typed keys. Runs display_demo (its path the first argument) with
no display reachable; with the program's path as the second argument, also
checks that its first form comes before any probe."""
import sys
import time

from pty_run import PROBE_REQUEST, PROBE_REQUEST_TMUX, PtyRun, run_cases

DEMO = sys.argv[1]
LORVEXAD = sys.argv[2] if len(sys.argv) > 2 else ""
TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."

# 80x25 cells of 10x20 px: 800x500, room for 640x480 and the cursor's row.
SIXEL_BIG = b"\x1b[4;500;800t\x1b[6;20;10t\x1b[?1;0;1024S\x1b[?63;1;2;4;6c"
SIXEL_SMALL = b"\x1b[6;13;6t\x1b[?63;1;2;4;6c"
KITTY = b"\x1b_Gi=31;OK\x1b\\\x1b[4;800;1200t\x1b[6;20;10t\x1b[?62;c"
PLAIN = b"\x1b[?62;1;6c"


def run_with(reply, env=None, request=PROBE_REQUEST):
    run = PtyRun([DEMO], env)
    if not run.wait_output(request, 5):
        run.finish(1)
        raise AssertionError("the probe was never sent")
    if reply:
        run.send(reply)
    return run


def expect(problems, ok, what):
    if not ok:
        problems.append(what)


def close_with_n(run, problems):
    run.send(b"n")
    expect(problems, run.wait_log("end", 5), f"no end; log: {run.log()}")
    expect(problems, run.finish() == 0, f"exit status {run.status}")


def sixel_terminal():
    p = []
    run = run_with(SIXEL_BIG)
    expect(p, run.wait_log("present", 5), f"no picture; log: {run.log()}")
    expect(p, "open 1 terminal sixel" in run.log(), f"log: {run.log()}")
    expect(p, run.wait_output(b"\x1b[H\x1bP0;1;0q\"1;1;640;480", 5), "no full-size sixel")
    expect(p, run.wait_output(b"\x1b\\", 5), "sixel not ended")
    close_with_n(run, p)
    expect(p, "key 110" in run.log(), f"log: {run.log()}")
    run.cleanup()
    return p


def sixel_terminal_too_small():
    p = []
    run = run_with(SIXEL_SMALL)
    expect(p, run.wait_log("present", 5), f"no picture; log: {run.log()}")
    # 80x25 cells of 6x13 px less the cursor's row: 480x312, aspect kept.
    expect(p, run.wait_output(b"\"1;1;416;312", 5), "no downscaled sixel")
    # F1 answers the sketch: a function key reads as 0, which is no Y.
    run.send(b"\x1bOP")
    expect(p, run.wait_log("end", 5), f"no end; log: {run.log()}")
    expect(p, "cycle 1 done, again_key 0" in run.log(), f"log: {run.log()}")
    expect(p, run.finish() == 0, f"exit status {run.status}")
    run.cleanup()
    return p


def kitty_terminal():
    p = []
    run = run_with(KITTY)
    expect(p, run.wait_log("present", 5), f"no picture; log: {run.log()}")
    expect(p, "open 1 terminal kitty" in run.log(), f"log: {run.log()}")
    expect(p, run.wait_output(b"\x1b[H\x1b_Ga=T,f=100", 5), "no kitty picture")
    mark = len(run.out)
    close_with_n(run, p)
    expect(p, run.out.find(b"\x1b_Ga=d", mark) >= 0, "picture not deleted on close")
    run.cleanup()
    return p


def neither():
    import pyte
    p = []
    run = run_with(PLAIN)
    expect(p, run.wait_log("open 0 none", 5), f"log: {run.log()}")
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        stream.feed(bytes(run.out))
        run.out.clear()
        if any("Ошибка графики: " in line for line in screen.display):
            break
        run.pump(0.05)
    expect(p, any(line.startswith("Ошибка графики: ") for line in screen.display),
           "no error line; screen:\n" + "\n".join(screen.display))
    close_with_n(run, p)
    run.cleanup()
    return p


def no_answer():
    p = []
    run = run_with(b"")
    start = time.monotonic()
    expect(p, run.wait_log("open 0 none", 5), f"log: {run.log()}")
    waited = time.monotonic() - start
    # The probe waited out its own timeout (0.6 s) before deciding; that it
    # ends at all is bounded by the wait above.
    expect(p, waited >= 0.5, f"waited {waited:.2f} s")
    close_with_n(run, p)
    run.cleanup()
    return p


def inside_tmux():
    p = []
    # tmux passes no kitty answer of its own: one that came through anyway
    # is the outer terminal's and does not count.
    run = run_with(KITTY, {"TMUX": "/tmp/tmux-0/default,1,0"}, PROBE_REQUEST_TMUX)
    expect(p, run.wait_log("open 0 none", 5), f"log: {run.log()}")
    # No kitty query either: tmux would make it the pane's title.
    expect(p, b"\x1b_G" not in run.out, "a kitty query was sent inside tmux")
    close_with_n(run, p)
    run.cleanup()
    return p


def replies_mixed_with_keys():
    p = []
    # y typed before the replies, Q between them: both stay queued, in order.
    run = run_with(b"y\x1b[4;500;800t" + b"Q" + b"\x1b[6;20;10t\x1b[?63;1;2;4;6c")
    expect(p, run.wait_log("end", 5), f"log: {run.log()}")
    log = run.log()
    keys = [line for line in log if line.startswith("key ")]
    expect(p, keys == ["key 121", "key 81"], f"keys {keys}")
    expect(p, log.count("open 1 terminal sixel") == 2, f"log: {log}")
    expect(p, run.out.count(PROBE_REQUEST) == 1, "the terminal was asked more than once")
    expect(p, run.finish() == 0, f"exit status {run.status}")
    run.cleanup()
    return p


def first_form_before_any_probe():
    import pyte
    p = []
    run = PtyRun([LORVEXAD], pass_dir=False)
    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    deadline = time.monotonic() + 10
    seen = 0
    while time.monotonic() < deadline and TITLE not in screen.display[0]:
        run.pump(0.05)
        stream.feed(bytes(run.out[seen:]))
        seen = len(run.out)
    expect(p, TITLE in screen.display[0], "no title; screen:\n" + "\n".join(screen.display))
    # The form is up and waits for its first answer: nothing was asked.
    run.pump(0.3)
    expect(p, b"\x1b_G" not in run.out and b"\x1b[c" not in run.out,
           "the terminal was probed before the first sketch")
    run.send(b"\x03")  # Ctrl-C ends the program
    run.finish()
    run.cleanup()
    return p


if __name__ == "__main__":
    try:
        import pyte  # noqa: F401
    except ImportError:
        print("pyte is not installed (python3-pyte)")
        sys.exit(77)
    cases = [sixel_terminal, sixel_terminal_too_small, kitty_terminal, neither, no_answer,
             inside_tmux, replies_mixed_with_keys]
    if LORVEXAD:
        cases.append(first_form_before_any_probe)
    sys.exit(run_cases(cases))
