"""Runs a program in a pseudo-terminal of a given size and reads its screen
through pyte. Every wait polls with a bounded timeout; nothing sleeps
blindly."""

import errno
import fcntl
import os
import select
import signal
import struct
import subprocess
import termios
import time

import pyte

CLEAN_ENV = {
    "PATH": "/usr/bin:/bin",
    "TERM": "xterm-256color",
    "LANG": "C.UTF-8",
    # The Gerber job file's date, fixed so that two runs write the same files.
    "SOURCE_DATE_EPOCH": "1798761600",
}
# A sanitizer build's options (the leak checker's suppressions) reach the
# program through the clean environment too.
for _name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
    if _name in os.environ:
        CLEAN_ENV[_name] = os.environ[_name]


class Timeout(AssertionError):
    pass


class BceScreen(pyte.Screen):
    """pyte's screen, erasing the display like xterm: every cell of the
    erased rows takes the current colours (pyte 0.8 erases only the cells
    written before, leaving the others in the default colours)."""

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 0:
            rows = range(self.cursor.y + 1, self.lines)
        elif how == 1:
            rows = range(self.cursor.y)
        else:
            rows = range(self.lines)
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        if how in (0, 1):
            self.erase_in_line(how)


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class Session:
    """One program on one pseudo-terminal, as a terminal emulator sees it."""

    def __init__(self, argv, cols=80, rows=25, env=None, cwd=None):
        self.screen = BceScreen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.status = None
        master, slave = os.openpty()
        set_size(slave, cols, rows)
        pid = os.fork()
        if pid == 0:  # the child: the slave becomes its controlling terminal
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(slave, fd)
                if slave > 2:
                    os.close(slave)
                if cwd:
                    os.chdir(cwd)
                os.execve(argv[0], argv, env if env is not None else CLEAN_ENV)
            finally:
                os._exit(127)
        self.pid = pid
        self.fd = master
        # Kept open to see how much typed input the program has not read yet.
        self.slave = slave

    # --- output -----------------------------------------------------------
    def pump(self, timeout_s):
        """Reads what the program wrote within timeout_s; False at its end."""
        if self.fd is None:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout_s)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno == errno.EIO:  # every slave closed: the program is gone
                return False
            raise
        if not data:
            return False
        self.output += data
        self.stream.feed(data)
        return True

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        """Screen row n, counting from 1 as the program does."""
        return self.screen.display[n - 1]

    def wait_for(self, predicate, timeout_s=10.0, what="the expected screen"):
        deadline = time.monotonic() + timeout_s
        while True:
            if predicate(self):
                return
            left = deadline - time.monotonic()
            if left <= 0:
                raise Timeout("no %s within %.1f s; screen:\n%s" % (what, timeout_s, self.text()))
            self.pump(min(left, 0.05))
            if not self.running():
                while self.pump(0.05):
                    if not select.select([self.fd], [], [], 0)[0]:
                        break
                if predicate(self):
                    return
                raise Timeout("program ended before %s; screen:\n%s" % (what, self.text()))

    def wait_text(self, text, timeout_s=10.0):
        self.wait_for(lambda s: text in s.text(), timeout_s, repr(text))

    def settle(self, quiet_s=0.2, timeout_s=10.0):
        """Reads until the program has written nothing for quiet_s: a screen
        to compare whole, not caught half drawn on a busy machine."""
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            if self.fd is None or not select.select([self.fd], [], [], quiet_s)[0]:
                return
            if not self.pump(0):
                return
        raise Timeout("the screen kept changing for %.1f s:\n%s" % (timeout_s, self.text()))

    # --- input ------------------------------------------------------------
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8")
        os.write(self.fd, data)

    def resize(self, cols, rows):
        """The window changes size: the kernel signals the program."""
        self.screen.resize(rows, cols)
        set_size(self.fd, cols, rows)

    def unread_input(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def wait_input_read(self, timeout_s=10.0):
        """Waits until the program has read everything typed so far."""
        wait_until(lambda: self.unread_input() == 0, timeout_s, "read of the typed input")

    def running(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is None

    def hang_up(self):
        """The terminal goes away: its master side and our slave are closed."""
        os.close(self.slave)
        self.slave = None
        os.close(self.fd)
        self.fd = None

    # --- the end ----------------------------------------------------------
    def wait_exit(self, timeout_s=10.0):
        """The exit code, or -N after signal N. Drains output meanwhile."""
        deadline = time.monotonic() + timeout_s
        while self.running():
            if time.monotonic() > deadline:
                raise Timeout("the program did not end within %.1f s; screen:\n%s"
                              % (timeout_s, self.text()))
            if self.fd is None:
                time.sleep(0.01)  # nothing to read: only the exit is left to see
            else:
                self.pump(0.02)
        while self.fd is not None and select.select([self.fd], [], [], 0)[0]:
            if not self.pump(0):
                break
        if os.WIFSIGNALED(self.status):
            return -os.WTERMSIG(self.status)
        return os.WEXITSTATUS(self.status)

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        for name in ("fd", "slave"):
            if getattr(self, name) is not None:
                os.close(getattr(self, name))
                setattr(self, name, None)


def child_pids(pid):
    """The children of process pid (to find a program started by a shell)."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def wait_until(predicate, timeout_s, what):
    deadline = time.monotonic() + timeout_s
    while not predicate():
        if time.monotonic() > deadline:
            raise Timeout("no %s within %.1f s" % (what, timeout_s))
        time.sleep(0.01)


class Tmux:
    """A tmux server of our own (private socket, no configuration, clean
    environment) running one command in a window of a fixed size."""

    def __init__(self, command, cols=80, rows=25, home="/tmp"):
        self.env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
                    "TERM": "xterm-256color", "HOME": home}
        self.base = ["tmux", "-L", "lorvexad-e2e-%d-%d" % (os.getpid(), id(self)),
                     "-f", "/dev/null"]
        self.run("new-session", "-d", "-x", str(cols), "-y", str(rows), command)

    def run(self, *args):
        done = subprocess.run(self.base + list(args), capture_output=True, env=self.env,
                              timeout=10, check=True)
        return done.stdout.decode("utf-8")

    def capture(self, escapes=False):
        return self.run("capture-pane", "-p", *(["-e"] if escapes else []))

    def wait_text(self, text, timeout_s=10.0):
        wait_until(lambda: text in self.capture(), timeout_s, repr(text))

    def close(self):
        subprocess.run(self.base + ["kill-server"], capture_output=True, env=self.env, timeout=10)
