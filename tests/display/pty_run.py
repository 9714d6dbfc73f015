"""Runs a program in a pseudo-terminal of our own, for the display tests:
reads everything it writes, types into it, and waits on its log file, each
wait bounded."""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import tempfile
import termios
import time

# The display adapter's probe, as the terminal receives it (inside tmux
# without the kitty query).
PROBE_REQUEST_TMUX = b"\x1b[14t\x1b[16t\x1b[?1;1;0S\x1b[?2;1;0S\x1b[c"
PROBE_REQUEST = b"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\" + PROBE_REQUEST_TMUX


class PtyRun:
    def __init__(self, argv, env_extra=None, cols=80, rows=25, keep_env=(), pass_dir=True):
        """Runs argv (with the run's directory as its last argument when
        `pass_dir`) in that directory."""
        self.dir = tempfile.mkdtemp(prefix="lorvexad-display-")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": self.dir, "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", *keep_env):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update(env_extra or {})
        self.out = bytearray()
        self.status = None
        pid, fd = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            try:
                os.chdir(self.dir)
                os.execve(argv[0], list(argv) + ([self.dir] if pass_dir else []), env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd

    def pump(self, seconds):
        """Reads what the program writes for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.05))
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if not data:
                    time.sleep(min(left, 0.05))
                self.out += data

    def drain(self, seconds=2.0):
        """Reads what an ended program left in the pseudo-terminal, up to its
        end (EIO or end of file), for at most `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.out += data

    def wait_output(self, needle, seconds, start=0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.out.find(needle, start) >= 0:
                return True
            self.pump(0.05)
        return self.out.find(needle, start) >= 0

    def send(self, data):
        os.write(self.fd, data)

    def log(self):
        try:
            with open(os.path.join(self.dir, "log"), encoding="utf-8") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait_log(self, line, seconds, count=1):
        """Waits until `line` stands `count` times in the log (reading the
        output meanwhile, so that the program never blocks on it)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.log().count(line) >= count:
                return True
            self.pump(0.05)
        return self.log().count(line) >= count

    def finish(self, seconds=5.0):
        """The exit status, after at most `seconds`; the program is killed
        when it is still running then (status None)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.drain()
                break
            self.pump(0.05)
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
        return self.status

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def run_cases(cases):
    """Runs each case (a function returning a list of failures); prints the
    results and the closing count line; returns the exit code."""
    passed = failed = 0
    for case in cases:
        try:
            problems = case()
        except Exception as e:  # a broken case is a failed one
            problems = [f"raised {e!r}"]
        if problems:
            failed += 1
            print(f"FAIL {case.__name__}")
            for p in problems:
                print(f"     {p}")
        else:
            passed += 1
            print(f"ok   {case.__name__}")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0
