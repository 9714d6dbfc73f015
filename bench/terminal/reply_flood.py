#!/usr/bin/python3
"""Peak memory of the program while a terminal floods it with replies that
nobody asked for ("ESC [ 0 n", device status OK), side by side for each
program given.

  reply_flood.py MEGABYTES PROGRAM [PROGRAM...]

Each program runs on its own pseudo-terminal at its first form; the flood is
written as fast as the program reads it, then its peak resident size
(VmHWM) is read from /proc and the program is ended with SIGTERM."""
import os
import pty
import select
import signal
import sys
import time

ENV = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "PATH": "/usr/bin:/bin"}


def drain(fd, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.01)
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def flood(program, megabytes):
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(program, [program], ENV)
    drain(fd, 0.5)  # the first form
    chunk = b"\x1b[0n" * 16384
    sent, want = 0, megabytes * 1024 * 1024
    while sent < want:
        readable, writable, _ = select.select([fd], [fd], [], 1)
        if readable:
            os.read(fd, 65536)
        if writable:
            sent += os.write(fd, chunk)
    drain(fd, 1.0)
    with open(f"/proc/{pid}/status") as f:
        peak_kb = next(int(line.split()[1]) for line in f if line.startswith("VmHWM"))
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    return sent, peak_kb


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    megabytes = int(sys.argv[1])
    for program in sys.argv[2:]:
        sent, peak_kb = flood(program, megabytes)
        print(f"{program}: {sent / 1e6:.0f} MB of replies, peak resident {peak_kb / 1024:.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
