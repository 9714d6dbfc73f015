#!/usr/bin/python3
"""End to end under Xvfb: the sketch in xterm as a VT340 (sixel), compared
with the surface through a screenshot, answered by a key, y starting the
next cycle; the window path with a terminal that shows no pictures, a key
sent to the window; a terminal without pictures and no display: the error
line and the question on the text screen.

    xvfb_test.py PROGRAM

PROGRAM takes a directory as its one argument and logs its steps there
(see display_demo.cpp). With LORVEXAD, the program itself also goes through
two cycles of its form in xterm as a VT340 (through relay.py, which lets
the test read the text screen), its sketches checked on the screenshot
against the drawing's fixed geometry and fill patterns. Exit 77 (skipped) when Xvfb, xterm, xdotool or
ImageMagick are missing."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from pty_run import PROBE_REQUEST, PtyRun, run_cases

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else ""
LORVEXAD = sys.argv[2] if len(sys.argv) > 2 else ""
HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["Xvfb", "xterm", "xdotool", "xwininfo", "import", "convert"]
W, H = 640, 480
DISPLAY = None


def x_env():
    env = dict(os.environ)
    env["DISPLAY"] = DISPLAY
    env["LANG"] = "C.UTF-8"
    for name in ("WAYLAND_DISPLAY", "TMUX", "SDL_VIDEODRIVER", "LC_ALL"):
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


# The fill patterns of the sketch: 8x8 masks, bit 7 leftmost, anchored at
# the screen's origin; pixels under a 1 bit take the fill colour.
PATTERN_4 = [0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70]
PATTERN_8 = [0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81]
WHITE, LIGHT_RED, YELLOW, BLACK = (255, 255, 255), (255, 85, 85), (255, 255, 85), (0, 0, 0)


def sketch_expectations():
    """(x, y, colour) that every sketch shows whatever the values: the
    board's edge in white (less where the label "Выход" crosses it), the
    board's margin above the comb in pattern 4 of light red, the bare band
    left of the strips in pattern 8 of yellow."""
    points = [(x, y, WHITE) for x in range(55, 341) for y in (48, 283)]
    points += [(55, y, WHITE) for y in range(48, 284)]
    points += [(340, y, WHITE) for y in range(48, 284) if not 170 <= y <= 195]
    for y in range(55, 76):
        for x in range(60, 101):
            points.append((x, y, LIGHT_RED if PATTERN_4[y % 8] >> (7 - x % 8) & 1 else BLACK))
    for y in range(125, 171):
        for x in range(85, 111):
            points.append((x, y, YELLOW if PATTERN_8[y % 8] >> (7 - x % 8) & 1 else BLACK))
    return points


def sketch_on_screen(seconds, within=(0, 0)):
    """Polls screenshots until the sketch stands on the screen near
    `within`; the problems otherwise."""
    expected = sketch_expectations()
    corner = [(x, y, c) for x, y, c in expected if (x, y) in ((55, 48), (340, 283), (56, 48))]
    deadline = time.monotonic() + seconds
    problem = "no sketch on the screen"
    while time.monotonic() < deadline:
        shot = screenshot()
        for y0 in range(within[1], within[1] + 48):
            for x0 in range(within[0], within[0] + 48):
                if not all(close(pixel(shot, 1280, x0 + x, y0 + y), c, 3) for x, y, c in corner):
                    continue
                wrong = [(x, y, c) for x, y, c in expected
                         if not close(pixel(shot, 1280, x0 + x, y0 + y), c, 3)]
                if not wrong:
                    return []
                x, y, c = wrong[0]
                problem = (f"sketch at ({x0}, {y0}): {len(wrong)} wrong pixels, the first "
                           f"({x}, {y}) {pixel(shot, 1280, x0 + x, y0 + y)}, expected {c}")
        time.sleep(0.3)
    return [problem]


def screen_rows(run_dir):
    try:
        with open(os.path.join(run_dir, "screen.txt"), encoding="utf-8") as f:
            return f.read().split("\n")
    except OSError:
        return []


def wait_screen(run_dir, test, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        rows = screen_rows(run_dir)
        if rows and test(rows):
            return []
        time.sleep(0.05)
    return [f"waited for {what}; screen:\n" + "\n".join(screen_rows(run_dir))]


def field(rows, row, width):
    """The text of the form's field on `row` (1-based): from column 55, or
    54 on row 5."""
    start = 53 if row == 5 else 54
    return rows[row - 1][start:start + width].strip() if len(rows) >= row else None


TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."


def row_4_asked(rows):
    return len(rows) >= 4 and rows[3].startswith(" Фильтp Баттеpвоpта")


def real_program_in_xterm():
    p = []
    d = tempfile.mkdtemp(prefix="lorvexad-real-")
    proc = subprocess.Popen(["xterm", "-ti", "vt340", "-geometry", "110x42+0+0", "-e",
                             "/usr/bin/python3", os.path.join(HERE, "relay.py"), d, LORVEXAD],
                            env=x_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        real_program_steps(d, p)
    finally:
        end_xterm(proc, p)
        shutil.rmtree(d, ignore_errors=True)
    return p


def real_program_steps(d, p):
    def keys(data):
        with open(os.path.join(d, "keys"), "wb") as f:
            f.write(data.encode())

    def step(data, test, what):
        keys(data)
        p.extend(wait_screen(d, test, what))
        return not p

    if wait_screen(d, lambda r: TITLE in r[0], "the title"):
        p.append("no form: " + "\n".join(screen_rows(d)))
        return
    # First cycle: a three-section Butterworth filter, 900 to 1100 MHz.
    # Esc, and the next key only once Esc has been taken: at once they
    # would be Alt with that key.
    ok = (step("2\x1b", row_4_asked, "row 4")
          and step("b", lambda r: field(r, 6, 8) == "30.00", "row 6")
          and step("900\r", lambda r: field(r, 7, 8) == "5000.00", "row 7")
          and step("1100\r", lambda r: field(r, 8, 5) == "50.0", "row 8")
          and step("\x1b", lambda r: field(r, 10, 5) == "37.5", "row 10")
          and step("50\r", lambda r: field(r, 11, 5) == "1.50", "row 11")
          and step("\x1b", lambda r: field(r, 12, 5) not in ("", None), "row 12"))
    if not ok:
        return
    keys("\r")
    p.extend(sketch_on_screen(30))
    if p:
        return
    # The key that answers the sketch comes through xterm itself.
    type_key(300, 300, "y")
    if not step("", lambda r: TITLE in r[0] and "(2/1) ?" in r[1], "the second cycle's form"):
        return
    ok = (step("2", lambda r: field(r, 3, 2) == "3", "row 3")
          and step("\x1b", row_4_asked, "row 4")
          and step("B", lambda r: field(r, 6, 8) == "900.00", "row 6")
          and step("\x1b", lambda r: field(r, 7, 8) == "1100.00", "row 7")
          and step("\x1b\x1b", lambda r: field(r, 10, 5) == "50.0", "row 10")
          and step("\x1b\x1b", lambda r: field(r, 12, 5) not in ("", None), "row 12"))
    if not ok:
        return
    keys("\x1b")
    p.extend(sketch_on_screen(30))
    type_key(300, 300, "n")
    deadline = time.monotonic() + 10
    while not os.path.exists(os.path.join(d, "exit")) and time.monotonic() < deadline:
        time.sleep(0.05)
    try:
        with open(os.path.join(d, "exit")) as f:
            status = f.read().strip()
    except OSError:
        status = "none"
    if status != "0":
        p.append(f"exit status {status}")


if __name__ == "__main__":
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing or not PROGRAM:
        print("missing: " + " ".join(missing or ["PROGRAM argument"]))
        sys.exit(77)
    xvfb, DISPLAY = start_xvfb()
    try:
        cases = [sixel_in_xterm, window_with_plain_terminal, no_display_no_pictures]
        if LORVEXAD:
            cases.append(real_program_in_xterm)
        code = run_cases(cases)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
    sys.exit(code)
