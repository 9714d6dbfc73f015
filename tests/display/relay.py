#!/usr/bin/python3
"""Runs a program between the terminal it is started in and a pseudo-
terminal of its own, passing every byte through both ways, so that an
end-to-end test can read the text screen the program shows while the real
terminal (xterm) answers its queries and draws its pictures.

    relay.py DIR PROGRAM [ARGS...]

The program runs in DIR. DIR/screen.txt holds the text screen (pyte; the
picture strings DCS and APC are left out of it), DIR/keys is a FIFO whose
bytes are typed into the program as if at the keyboard, and DIR/exit gets
the program's exit status when it ends."""
import fcntl
import os
import pty
import select
import struct
import sys
import termios
import time
import tty

import pyte


def write_atomic(path, text):
    with open(path + ".part", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".part", path)


class TextOnly:
    """Drops DCS (ESC P) and APC (ESC _) strings, up to their ESC \\, from
    the bytes on their way to pyte, across chunk boundaries."""

    def __init__(self):
        self.inside = False
        self.held = b""

    def __call__(self, data):
        data = self.held + data
        self.held = b""
        out = bytearray()
        i = 0
        while i < len(data):
            if self.inside:
                end = data.find(b"\x1b\\", i)
                if end < 0:
                    self.held = b"\x1b" if data.endswith(b"\x1b") else b""
                    return bytes(out)
                self.inside = False
                i = end + 2
                continue
            start = min((p for p in (data.find(b"\x1bP", i), data.find(b"\x1b_", i)) if p >= 0),
                        default=-1)
            if start < 0:
                if data.endswith(b"\x1b"):
                    out += data[i:-1]
                    self.held = b"\x1b"
                else:
                    out += data[i:]
                return bytes(out)
            out += data[i:start]
            self.inside = True
            i = start + 2
        return bytes(out)


def main():
    run_dir, argv = sys.argv[1], sys.argv[2:]
    winsize = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    rows, cols = struct.unpack("HHHH", winsize)[:2]
    fifo = os.path.join(run_dir, "keys")
    if not os.path.exists(fifo):
        os.mkfifo(fifo)
    keys = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, winsize)
        os.chdir(run_dir)
        try:
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    screen = pyte.Screen(cols, rows)
    stream = pyte.ByteStream(screen)
    text_only = TextOnly()
    dirty, last_dump = True, 0.0
    status = None
    try:
        while status is None:
            ready, _, _ = select.select([0, master, keys], [], [], 0.05)
            if 0 in ready:
                data = os.read(0, 4096)
                if data:
                    os.write(master, data)
            if keys in ready:
                data = os.read(keys, 4096)
                if data:
                    os.write(master, data)
            if master in ready:
                try:
                    data = os.read(master, 65536)
                except OSError:
                    data = b""
                if data:
                    view = memoryview(data)
                    while view:
                        n = os.write(1, view)
                        view = view[n:]
                    stream.feed(text_only(data))
                    dirty = True
            now = time.monotonic()
            if dirty and now - last_dump >= 0.05:
                write_atomic(os.path.join(run_dir, "screen.txt"), "\n".join(screen.display))
                dirty, last_dump = False, now
            done, code = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                status = os.waitstatus_to_exitcode(code)
        # What the program wrote last, still in the pseudo-terminal.
        while select.select([master], [], [], 0.1)[0]:
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            os.write(1, data)
            stream.feed(text_only(data))
    finally:
        termios.tcsetattr(0, termios.TCSADRAIN, saved)
    write_atomic(os.path.join(run_dir, "screen.txt"), "\n".join(screen.display))
    write_atomic(os.path.join(run_dir, "exit"), str(status))


if __name__ == "__main__":
    main()
