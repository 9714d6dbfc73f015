"""End-to-end tests: the real program (and a small probe of the terminal
layer) in a pseudo-terminal, its screen read through pyte or tmux.

Run: LORVEXAD_BIN=... TERM_PROBE=... /usr/bin/python3 test_e2e.py [E2E.test_name]
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Session, child_pids, wait_until  # noqa: E402

BIN = os.environ.get("LORVEXAD_BIN", "")
PROBE = os.environ.get("TERM_PROBE", "")

TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."
FIRST_PROMPT = "Фильтр нагружен на обоих концах или на одном (2/1) ?"
TOO_SMALL = "Окно терминала меньше 80x25 - увеличьте его."
NO_TERMINAL = "lorvexad: нужен терминал (стандартный ввод и вывод)\n"


def shown_title(s):
    return s.row(1)[14:14 + len(TITLE)] == TITLE and FIRST_PROMPT in s.row(2)


# Run under a shell that records the terminal's modes before and after the
# program, and its exit code; the shell itself ignores Ctrl-C.
WRAPPER = ('stty -g > before; trap "" INT; "$0"; echo $? > rc; stty -g > after; '
           'echo WRAPPER-DONE; exec sleep 30')


class E2E(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()
        self.dir.cleanup()

    def start(self, argv, cols=80, rows=25, env=None):
        s = Session(argv, cols, rows, env=env, cwd=self.dir.name)
        self.sessions.append(s)
        return s

    def file(self, name):
        with open(os.path.join(self.dir.name, name)) as f:
            return f.read()

    # --- the form's first screen ------------------------------------------
    def test_first_prompts_in_cyrillic(self):
        # Cyrillic whatever the locale says: with no locale at all the
        # terminal layer falls back to UTF-8.
        envs = [harness.CLEAN_ENV,
                {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color"}]
        for env in envs:
            with self.subTest(lang=env.get("LANG")):
                s = self.start([BIN], env=env)
                s.wait_for(shown_title, what="the title and the first prompt")
                # Yellow on black and light grey on black, both colours set
                # (nearest of the fixed 256: 227 and 16, 248 and 16).
                title = s.screen.buffer[0][14]
                self.assertEqual((title.fg, title.bg), ("ffff5f", "000000"))
                prompt = s.screen.buffer[1][1]
                self.assertEqual((prompt.fg, prompt.bg), ("a8a8a8", "000000"))
                blank = s.screen.buffer[24][79]
                self.assertEqual(blank.bg, "000000")
                # The cursor waits on the prompt's row.
                self.assertEqual(s.screen.cursor.y, 1)
                self.assertFalse(s.screen.cursor.hidden)
                s.close()

    # --- too small a window -------------------------------------------------
    def test_too_small_notice_and_redraw(self):
        s = self.start([BIN], cols=60, rows=20)
        s.wait_text(TOO_SMALL)
        self.assertNotIn(TITLE, s.text())
        s.send("2")  # typed while nothing can be seen: not taken
        s.wait_input_read()
        s.resize(80, 25)
        s.wait_for(shown_title, what="the form after growing the window")
        self.assertEqual(s.row(2).split("(2/1) ?")[1].strip(), "")
        self.assertEqual(s.row(3).strip(), "")
        # Shrinking again brings the notice back; any larger size the form.
        s.resize(80, 24)
        s.wait_for(lambda x: TOO_SMALL in x.text() and TITLE not in x.text(),
                   what="the notice after shrinking")
        s.resize(100, 30)
        s.wait_for(shown_title, what="the form in a larger window")
        self.assertTrue(s.running())

    # --- ways out -----------------------------------------------------------
    def run_wrapped(self, stop, program=None, env=None):
        """Starts the program under WRAPPER, stops it with stop(session,
        program pid); returns its exit code and the terminal's modes before
        and after it."""
        s = self.start(["/bin/sh", "-c", WRAPPER, program or BIN], env=env)
        if program:
            s.wait_text("Проба клавиш: готово")
        else:
            s.wait_for(shown_title, what="the first screen")
        wait_until(lambda: child_pids(s.pid), 5, "the program's process")
        stop(s, child_pids(s.pid)[0])
        s.wait_text("WRAPPER-DONE")
        return int(self.file("rc")), self.file("before"), self.file("after")

    def test_ctrl_c_and_sigterm_restore_the_terminal(self):
        cases = [
            ("ctrl_c", lambda s, pid: s.send("\x03"), 130),
            ("sigterm", lambda s, pid: os.kill(pid, signal.SIGTERM), 143),
        ]
        for name, stop, code in cases:
            with self.subTest(name):
                rc, before, after = self.run_wrapped(stop)
                self.assertEqual(rc, code)
                self.assertEqual(after, before)
                self.assertNotEqual(before.strip(), "")

    def test_signal_while_computing(self):
        # Away from the terminal for long, the program is ended from the
        # signal handler at once (its computation never finishes); away for
        # a moment, it ends in good order when it comes back, exit hook and
        # all. The terminal's modes are restored either way.
        hook = os.path.join(self.dir.name, "hook")
        env = dict(harness.CLEAN_ENV, PROBE_HOOK_FILE=hook)
        for key, hook_runs in [("B", False), ("b", True)]:
            with self.subTest(key=key):
                # The short computation lasts 50 ms: on a busy machine the
                # signal may come after it, which shows nothing either way
                # (BUSY-END out), so that case is tried again, up to 5 times.
                for _ in range(5 if hook_runs else 1):
                    sessions = []

                    def stop(s, pid):
                        sessions.append(s)
                        s.send(key)
                        s.wait_for(lambda x: b"]2;BUSY\x07" in x.output,
                                   what="the computation")
                        os.kill(pid, signal.SIGTERM)

                    rc, before, after = self.run_wrapped(stop, program=PROBE, env=env)
                    self.assertEqual(rc, 143)
                    self.assertEqual(after, before)
                    came_late = b"BUSY-END" in sessions[0].output
                    ran = os.path.exists(hook)
                    if ran:
                        os.remove(hook)
                    sessions[0].close()
                    if not (hook_runs and came_late):
                        break
                # Its next call to the terminal (the write after the
                # computation) is where the short one ends.
                self.assertFalse(came_late)
                self.assertEqual(ran, hook_runs)

    def test_hang_up(self):
        s = self.start([BIN])
        s.wait_for(shown_title, what="the first screen")
        s.hang_up()
        self.assertEqual(s.wait_exit(), 129)

    def test_exit_hook_runs_before_a_signal_exit(self):
        hook = os.path.join(self.dir.name, "hook")
        cases = [("hang_up", lambda s: s.hang_up(), 129),
                 ("sigterm", lambda s: os.kill(s.pid, signal.SIGTERM), 143)]
        for name, stop, code in cases:
            with self.subTest(name):
                env = dict(harness.CLEAN_ENV, PROBE_HOOK_FILE=hook)
                s = self.start([PROBE], env=env)
                s.wait_text("Проба клавиш: готово")
                stop(s)
                self.assertEqual(s.wait_exit(), code)
                self.assertEqual(self.file("hook"), "hook ran\n")
                if name == "sigterm":  # the hook's own writes go out before the end
                    self.assertIn(b"HOOK-BYTES", s.output)
                os.remove(hook)

    def test_not_a_terminal(self):
        # Standard input, output or both not a terminal: one line on standard
        # error, exit code 25, and nothing written anywhere else.
        plain = subprocess.run([BIN], stdin=subprocess.DEVNULL, capture_output=True,
                               cwd=self.dir.name, env=harness.CLEAN_ENV, timeout=10)
        self.assertEqual(plain.returncode, 25)
        self.assertEqual(plain.stderr.decode("utf-8"), NO_TERMINAL)
        self.assertEqual(plain.stdout, b"")
        for name, redirect in [("stdout_a_file", '> out'), ("stdin_not_a_tty", '< /dev/null')]:
            with self.subTest(name):
                script = '"$0" %s 2> err; echo $? > rc; echo WRAPPER-DONE; exec sleep 30' % redirect
                s = self.start(["/bin/sh", "-c", script, BIN])
                s.wait_text("WRAPPER-DONE")
                self.assertEqual(self.file("rc"), "25\n")
                self.assertEqual(self.file("err"), NO_TERMINAL)
                self.assertNotIn(b"\x1b", s.output)
                if name == "stdout_a_file":
                    self.assertEqual(self.file("out"), "")
                s.close()
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "lorvexad.txt")))

    def test_terminal_without_cursor_addressing(self):
        # TERM names a terminal that cannot place its cursor: the form is
        # refused with one line saying why, exit code 25, no escape sequence
        # written, no results file.
        for term in ("dumb", "tty33"):
            with self.subTest(term):
                if subprocess.run(["infocmp", term], capture_output=True).returncode != 0:
                    continue  # a hard-copy entry comes with ncurses-term only
                env = dict(harness.CLEAN_ENV, TERM=term)
                script = '"$0" 2> err; echo $? > rc; echo WRAPPER-DONE; exec sleep 30'
                s = self.start(["/bin/sh", "-c", script, BIN], env=env)
                s.wait_text("WRAPPER-DONE")
                self.assertEqual(self.file("rc"), "25\n")
                err = self.file("err")
                self.assertTrue(err.startswith(f"lorvexad: терминал TERM={term} "), err)
                self.assertEqual(err.count("\n"), 1, err)
                self.assertNotIn(b"\x1b", s.output)
                s.close()
        self.assertFalse(os.path.exists(os.path.join(self.dir.name, "lorvexad.txt")))

    # --- keys through a real terminal ---------------------------------------
    def test_keys_and_replies_through_the_terminal(self):
        s = self.start([PROBE])
        s.wait_text("Проба клавиш: готово")
        # One key changes three cells of row 3: only they go out, with
        # the cursor's move; no clearing of the screen.
        first_screen = len(s.output)
        s.send("a")
        s.wait_for(lambda x: x.row(3).strip() == "97", what="the first key's code")
        changes = s.output[first_screen:]
        self.assertNotIn(b"\x1b[2J", changes)
        self.assertLess(len(changes), 80)
        s.send("\b")  # Backspace as BS, as some terminals send it
        # Up, a Cyrillic letter, F1, F10, Backspace, Enter, Home as ESC [ 1 ~.
        s.send("\x1b[AЖ\x1bOP\x1b[21~\x7f\r\x1b[1~")
        s.wait_for(lambda x: x.row(3).strip() == "97 8 0 72 134 0 59 0 68 8 13 0 71",
                   what="the codes of the keys")
        # A lone Esc is taken after a short wait, with nothing more typed.
        s.send("\x1b")
        s.wait_for(lambda x: x.row(3).strip().endswith(" 71 27"), timeout_s=2,
                   what="Esc taken alone")
        # The same through many short waits for a key.
        s.send("W")
        s.wait_for(lambda x: b"WAITING" in x.output, what="the short waits")
        s.send("\x1b")
        s.wait_for(lambda x: x.row(6).strip() == "wait_key: 27", timeout_s=2,
                   what="Esc through short waits")
        # A query's reply is not a key; a key typed meanwhile waits its turn.
        s.send("Q")
        s.wait_for(lambda x: b"\x1b[c" in x.output, what="the query")
        s.send("\x1b[?62;22cx")
        s.wait_for(lambda x: x.row(4).strip() == "replies 1: ESC[?62;22c", what="the reply")
        s.wait_for(lambda x: x.row(3).strip().endswith(" 27 120"), what="the key after it")
        s.send("q")
        self.assertEqual(s.wait_exit(), 0)

    def test_terminal_noise_gives_the_keys_back(self):
        s = self.start([PROBE])
        s.wait_text("Проба клавиш: готово")
        # Alt with a key is no key; a CSI too long for a key is dropped whole.
        s.send("5\x1bx6\x1b[" + "1" * 100 + "A7")
        s.wait_for(lambda x: x.row(3).strip() == "53 54 55", what="the keys around the noise")
        # An OSC string that never ends: once the terminal has been quiet for
        # longer than a string may pause (150 ms), keys are keys again.
        s.send("\x1b]0;never ends")
        time.sleep(0.4)
        s.send("8")
        s.wait_for(lambda x: x.row(3).strip() == "53 54 55 56", timeout_s=2,
                   what="the key after the open string")
        s.send("q")
        self.assertEqual(s.wait_exit(), 0)

    # --- in tmux ----------------------------------------------------------------
    def tmux(self, command):
        t = harness.Tmux(command, home=self.dir.name)
        self.addCleanup(t.close)
        return t

    def test_last_screen_stays_readable_in_tmux(self):
        t = self.tmux("sh -c '\"$0\"; echo EXIT=$?; exec sleep 30' " + PROBE)
        t.wait_text("Проба клавиш: готово")
        self.assertEqual(t.run("display", "-p", "#{alternate_on}").strip(), "1")
        t.run("send-keys", "A", "q")
        t.wait_text("EXIT=0")
        # The alternate screen is gone; the last screen's rows follow the
        # shell's own lines.
        self.assertEqual(t.run("display", "-p", "#{alternate_on}").strip(), "0")
        lines = t.capture().splitlines()
        end = next(i for i, line in enumerate(lines) if line.startswith("EXIT=0"))
        self.assertEqual(lines[end - 1], "Проба окончена.")
        self.assertEqual(lines[end - 3].strip(), "65")
        self.assertEqual(lines[end - 5], "Проба клавиш: готово")

    def test_colours_in_tmux(self):
        # Yellow title on black: the exact VGA colours where the terminal
        # announces 24-bit colour (black sent as 1,1,1), else the nearest of
        # the fixed 256.
        cases = [("truecolor", "38;2;255;255;85", "48;2;1;1;1"),
                 ("", "38;5;227", "48;5;16")]
        for colorterm, fg, bg in cases:
            with self.subTest(colorterm=colorterm):
                t = self.tmux("env TERM=xterm-256color COLORTERM=%s %s" % (colorterm, BIN))
                t.wait_text(TITLE)
                title_row = t.capture(escapes=True).splitlines()[0]
                self.assertIn(fg, title_row)
                self.assertIn(bg, title_row)


if __name__ == "__main__":
    if not BIN or not PROBE:
        sys.exit("LORVEXAD_BIN and TERM_PROBE must name the programs")
    unittest.main(verbosity=2)
