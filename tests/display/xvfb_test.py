#!/usr/bin/python3
"""End to end under Xvfb: the sketch in xterm as a VT340 (sixel), compared
with the surface through a screenshot, answered by a key, y starting the
next cycle; the window path with a terminal that shows no pictures, a key
sent to the window; a terminal without pictures and no display: the error
line and the question on the text screen.

    xvfb_test.py PROGRAM

PROGRAM takes a directory as its one argument and logs its steps there
(see display_demo.cpp). Exit 77 (skipped) when Xvfb, xterm, xdotool or
ImageMagick are missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from pty_run import PROBE_REQUEST, PtyRun, run_cases

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else ""
TOOLS = ["Xvfb", "xterm", "xdotool", "xwininfo", "import", "convert"]
W, H = 640, 480
DISPLAY = None


def x_env():
    env = dict(os.environ)
    env["DISPLAY"] = DISPLAY
    for name in ("WAYLAND_DISPLAY", "TMUX", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[w], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        import select
        ready, _, _ = select.select([r], [], [], 0.5)
        if ready:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def raw_rgb(args):
    """ImageMagick's raw 8-bit RGB of a picture (args name it)."""
    return subprocess.run(args, env=x_env(), capture_output=True, timeout=30,
                          check=True).stdout


def screenshot():
    """The whole X screen, 1280x1024 raw RGB."""
    return raw_rgb(["import", "-window", "root", "-depth", "8", "rgb:-"])


def picture(run_dir):
    return raw_rgb(["convert", os.path.join(run_dir, "presented.png"), "-depth", "8", "rgb:-"])


def pixel(buf, width, x, y):
    i = 3 * (y * width + x)
    return buf[i], buf[i + 1], buf[i + 2]


def close(a, b, tolerance):
    return all(abs(u - v) <= tolerance for u, v in zip(a, b))


def find_picture(shot, pic, tolerance, within):
    """Where on the screen (x0, y0) the picture stands, searched from the
    top-left corner `within` pixels either way; None when nowhere."""
    sample = [(x, y) for y in range(0, H, 37) for x in range(0, W, 29)]
    for y0 in range(within[1], within[1] + 48):
        for x0 in range(within[0], within[0] + 48):
            if all(close(pixel(shot, 1280, x0 + x, y0 + y), pixel(pic, W, x, y), tolerance)
                   for x, y in sample):
                return x0, y0
    return None


def compare_on_screen(run_dir, tolerance, within, seconds=10):
    """Polls screenshots until the presented picture is on screen, pixel for
    pixel; the problems otherwise (the last screenshot saved as PNG)."""
    pic = picture(run_dir)
    deadline = time.monotonic() + seconds
    problem = "picture not found on screen"
    while time.monotonic() < deadline:
        shot = screenshot()
        at = find_picture(shot, pic, tolerance, within)
        if at:
            x0, y0 = at
            bad = next(((x, y) for y in range(H) for x in range(W)
                        if not close(pixel(shot, 1280, x0 + x, y0 + y), pixel(pic, W, x, y),
                                     tolerance)), None)
            if bad is None:
                return []
            problem = (f"first wrong pixel ({bad[0]}, {bad[1]}) of the picture at {at}: "
                       f"{pixel(shot, 1280, x0 + bad[0], y0 + bad[1])}, "
                       f"expected {pixel(pic, W, *bad)}")
        time.sleep(0.3)
    saved = os.path.join(tempfile.gettempdir(), f"lorvexad-screen-{os.getpid()}.png")
    subprocess.run(["convert", "-size", "1280x1024", "-depth", "8", "rgb:-", saved],
                   input=shot, timeout=30)
    return [problem + f" (screenshot: {saved}, expected: {run_dir}/presented.png)"]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], env=x_env(), capture_output=True, text=True,
                          timeout=10)


def type_key(x, y, key):
    """A key typed on the window under (x, y): no window manager, so the
    keyboard focus follows the pointer."""
    xdotool("mousemove", str(x), str(y))
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        where = xdotool("getmouselocation", "--shell").stdout
        if f"X={x}\n" in where and f"Y={y}\n" in where:
            break
        time.sleep(0.05)
    xdotool("key", key)


def read_log(run_dir):
    try:
        with open(os.path.join(run_dir, "log"), encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError:
        return []


def wait_log(run_dir, line, seconds, count=1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if read_log(run_dir).count(line) >= count:
            return True
        time.sleep(0.1)
    return read_log(run_dir).count(line) >= count


def in_xterm(options, env_prefix=()):
    run_dir = tempfile.mkdtemp(prefix="lorvexad-xterm-")
    proc = subprocess.Popen(["xterm", *options, "-geometry", "110x42+0+0", "-e", *env_prefix,
                             PROGRAM, run_dir], env=x_env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    return proc, run_dir


def end_xterm(proc, problems):
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        problems.append("xterm did not end with the program")


def sixel_in_xterm():
    p = []
    proc, d = in_xterm(["-ti", "vt340"])
    try:
        sixel_steps(d, p)
    finally:
        end_xterm(proc, p)
        shutil.rmtree(d, ignore_errors=True)
    return p


def sixel_steps(d, p):
    if not wait_log(d, "present", 20):
        p.append(f"no picture; log: {read_log(d)}")
    elif "open 1 terminal sixel" not in read_log(d):
        p.append(f"not shown as sixel; log: {read_log(d)}")
    else:
        # Sixel states colours in whole percent: one step of 255/100.
        p += compare_on_screen(d, 3, (0, 0))
        type_key(300, 300, "y")
        if not wait_log(d, "present", 10, count=2):
            p.append(f"y started no new cycle; log: {read_log(d)}")
        else:
            p += compare_on_screen(d, 3, (0, 0))
            type_key(300, 300, "n")
    if not wait_log(d, "end", 10):
        p.append(f"no end; log: {read_log(d)}")
    keys = [l for l in read_log(d) if l.startswith("key ")]
    if keys != ["key 121", "key 110"]:
        p.append(f"keys {keys}")


def window_with_plain_terminal():
    p = []
    run = PtyRun([PROGRAM], {"DISPLAY": DISPLAY}, keep_env=("XAUTHORITY",))
    if not run.wait_output(PROBE_REQUEST, 10):
        run.finish(1)
        return ["the probe was never sent"]
    run.send(b"\x1b[?62;1;6c")  # a VT220: no pictures
    if not run.wait_log("present", 20):
        run.finish(1)
        return [f"no picture; log: {run.log()}"]
    if "open 1 window" not in run.log():
        p.append(f"not shown in a window; log: {run.log()}")
    geo = {}
    deadline = time.monotonic() + 10
    while not geo and time.monotonic() < deadline:
        info = subprocess.run(["xwininfo", "-name", "lorvexad"], env=x_env(),
                              capture_output=True, text=True, timeout=10).stdout
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            if key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
                geo[key.split()[-1]] = int(value)
        run.pump(0.1)
    if len(geo) != 4:
        p.append("no window named lorvexad")
    else:
        x, y = geo["X"], geo["Y"]
        if (geo["Width"], geo["Height"]) != (W, H):
            p.append(f"window is {geo['Width']}x{geo['Height']}")
        # The window shows the palette exactly.
        p += compare_on_screen(run.dir, 0, (max(0, x - 24), max(0, y - 24)))
        type_key(x + W // 2, y + H // 2, "y")
        if not run.wait_log("present", 10, count=2):
            p.append(f"y in the window started no new cycle; log: {run.log()}")
        # The second sketch is answered from the terminal.
        run.pump(0.5)
        run.send(b"n")
    if not run.wait_log("end", 10):
        p.append(f"no end; log: {run.log()}")
    keys = [l for l in run.log() if l.startswith("key ")]
    if keys != ["key 121", "key 110"]:
        p.append(f"keys {keys}")
    if run.finish() != 0:
        p.append(f"exit status {run.status}")
    run.cleanup()
    return p


def no_display_no_pictures():
    p = []
    # xterm as it comes shows no sixel; the program gets no display.
    proc, d = in_xterm([], ["env", "-u", "DISPLAY"])
    try:
        no_display_steps(d, p)
    finally:
        end_xterm(proc, p)
        shutil.rmtree(d, ignore_errors=True)
    return p


def no_display_steps(d, p):
    if not wait_log(d, "open 0 none", 20):
        p.append(f"log: {read_log(d)}")
    # The question waits on the text screen; n ends the program.
    time.sleep(0.3)
    type_key(300, 200, "n")
    if not wait_log(d, "end", 10):
        p.append(f"no end; log: {read_log(d)}")
    if "text key 110" not in read_log(d):
        p.append(f"log: {read_log(d)}")


if __name__ == "__main__":
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing or not PROGRAM:
        print("missing: " + " ".join(missing or ["PROGRAM argument"]))
        sys.exit(77)
    xvfb, DISPLAY = start_xvfb()
    try:
        code = run_cases([sixel_in_xterm, window_with_plain_terminal, no_display_no_pictures])
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    sys.exit(code)
