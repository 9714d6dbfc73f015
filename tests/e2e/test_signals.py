"""End-to-end: exit signals at random moments of `lorvexad design`.

Each run starts over old outputs (a results file, JSON, Touchstone, picture,
SVG and a Gerber folder) and gets SIGINT, SIGTERM or SIGHUP after a random
delay within the run's own duration. Afterwards: the exit code is 0 (the run
was done) or 128 + the signal (130, 143, 129; a signal before main() kills the
process as the system does, with nothing made yet), every output is its old bytes
or the finished run's new bytes (the Gerber folder as a whole), and no
temporary file or folder is left. The delays come from a seeded generator
(LORVEXAD_SIGNAL_SEED, default 18; LORVEXAD_SIGNAL_RUNS, default 50) so
that a failure can be repeated.

Run: LORVEXAD_BIN=... /usr/bin/python3 test_signals.py [Signals.test_name]
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BIN = os.environ.get("LORVEXAD_BIN", "")
SEED = int(os.environ.get("LORVEXAD_SIGNAL_SEED", "18"))
RUNS = int(os.environ.get("LORVEXAD_SIGNAL_RUNS", "50"))

ARGS = ["design", "--method", "accurate", "--termination", "2", "--sections", "3",
        "--response", "C", "--ripple", "0.5", "--f-low", "900", "--f-high", "1100",
        "--points", "20001", "--out", "R.txt", "--json", "J.json", "--s2p", "F.s2p",
        "--plot", "P.png", "--svg", "S.svg", "--gerber", "G"]
FILES = ["R.txt", "J.json", "F.s2p", "P.png", "S.svg"]
OLD_GERBER = {"lorvexad-F_Cu.gbr": b"old copper"}


def snapshot(folder):
    """Every output's bytes, the Gerber folder as {name: bytes}."""
    out = {}
    for name in FILES:
        with open(os.path.join(folder, name), "rb") as f:
            out[name] = f.read()
    g = os.path.join(folder, "G")
    out["G"] = {}
    for name in sorted(os.listdir(g)):
        with open(os.path.join(g, name), "rb") as f:
            out["G"][name] = f.read()
    return out


def lay_old_outputs(folder):
    for name in FILES:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"old " + name.encode())
    os.mkdir(os.path.join(folder, "G"))
    for name, data in OLD_GERBER.items():
        with open(os.path.join(folder, "G", name), "wb") as f:
            f.write(data)


def old_outputs():
    out = {name: b"old " + name.encode() for name in FILES}
    out["G"] = dict(OLD_GERBER)
    return out


def start(folder):
    return subprocess.Popen([BIN] + ARGS, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            # The Gerber job file's date fixed (SOURCE_DATE_EPOCH), so
                            # that every run's set is the same.
                            env=dict(harness.CLEAN_ENV, SOURCE_DATE_EPOCH="1766707200"))


class Signals(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def test_exit_signals_leave_old_or_new_outputs_and_no_temporaries(self):
        # The finished run: its outputs and its duration (the shortest of
        # three, so that a busy machine does not stretch it).
        durations = []
        for attempt in range(3):
            ref = os.path.join(self.tmp.name, "reference%d" % attempt)
            os.mkdir(ref)
            lay_old_outputs(ref)
            t0 = time.monotonic()
            p = start(ref)
            _, err = p.communicate(timeout=60)
            durations.append(time.monotonic() - t0)
            self.assertEqual(p.returncode, 0, err.decode())
        duration = min(durations)
        new = snapshot(ref)
        old = old_outputs()
        self.assertEqual(len(new["G"]), 9)  # the Gerber set

        rng = random.Random(SEED)
        signals = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        counts = {"completed": 0, "signalled": 0, "mixed": 0, "before main": 0}
        for run in range(RUNS):
            folder = os.path.join(self.tmp.name, "run%02d" % run)
            os.mkdir(folder)
            lay_old_outputs(folder)
            sig = rng.choice(signals)
            # Every other run near the end, where the files are written and
            # renamed; the others during the computation (the temporaries are
            # made before it, so they are in flight throughout).
            delay = rng.uniform(0.0, 0.7) if run % 2 == 0 else rng.uniform(0.8, 1.3)
            delay *= duration
            p = start(folder)
            time.sleep(delay)
            p.send_signal(sig)
            _, err = p.communicate(timeout=60)
            what = "run %d: %s after %.3f s (seed %d)" % (run, sig.name, delay, SEED)
            # -sig: the signal came before main() took it over (the program
            # still loading); nothing has been made by then.
            self.assertIn(p.returncode, (0, 128 + sig, -sig), what + ": " + err.decode())
            names = sorted(os.listdir(folder))
            self.assertEqual(names, sorted(FILES + ["G"]), what)
            got = snapshot(folder)
            for name in FILES + ["G"]:
                self.assertIn(got[name], (old[name], new[name]), what + ": " + name)
            if p.returncode == -sig:
                self.assertEqual(got, old, what)
                counts["before main"] += 1
            elif p.returncode == 0:
                self.assertEqual(got, new, what)
                counts["completed"] += 1
            else:
                counts["signalled"] += 1
                if got != old:
                    counts["mixed"] += 1
            shutil.rmtree(folder)
        print("\n%d runs of %.2f s, seed %d: %d completed, %d ended by the signal "
              "(%d of them among the renames), %d before main()"
              % (RUNS, duration, SEED, counts["completed"], counts["signalled"], counts["mixed"],
                 counts["before main"]))
        self.assertGreater(counts["signalled"], RUNS // 4)

    def test_a_signal_to_the_form_leaves_no_temporaries(self):
        # The form's option files are checked (their temporaries made) before
        # each cycle's analysis and renamed after it; SIGTERM at random
        # moments of the cycle ends the form with 143 and removes them. The
        # cycle's three files come together or not at all.
        rows = [("2", 3), ("3\r", 4), ("C", 5), ("0.5\r", 6), ("900\r", 7), ("1100\r", 8),
                ("\r", 10), ("\r", 11), ("\r", 12), ("\r", None)]
        title = "Расчет полосового МПЛ - фильтра на стеклотекстолите."
        rng = random.Random(SEED)
        for run in range(6):
            folder = os.path.join(self.tmp.name, "form%d" % run)
            os.mkdir(folder)
            s = harness.Session([BIN, "--method", "accurate", "--points", "100001",
                                 "--s2p", "F.s2p", "--plot", "P.png", "--gerber", "G"],
                                env=dict(harness.CLEAN_ENV), cwd=folder)
            try:
                s.wait_for(lambda x: title in x.row(1), what="the title")
                for keys, next_row in rows:
                    s.send(keys)
                    if next_row is not None:
                        s.wait_for(lambda x, r=next_row: x.row(r).strip() != "",
                                   what="row %d" % next_row)
                delay = rng.uniform(0.0, 1.5)
                time.sleep(delay)
                os.kill(s.pid, signal.SIGTERM)
                rc = s.wait_exit(timeout_s=20)
            finally:
                s.close()
            what = "form run %d: SIGTERM after %.2f s (seed %d)" % (run, delay, SEED)
            self.assertEqual(rc, 143, what)
            names = set(os.listdir(folder)) - {"lorvexad.txt"}
            self.assertIn(names, (set(), {"F.s2p", "P.png", "G"}), what)
            for root, dirs, files in os.walk(folder):
                for name in dirs + files:
                    self.assertFalse(name.startswith(".lorvexad-"), what + ": " + name)

    def test_a_signal_stops_the_full_wave_run(self):
        # A fake interpreter stands for a long openEMS run: it fills the
        # run's folder (sim/ as openEMS does), starts a child of its own and
        # reports progress until stopped (a minute at most, should the
        # stop fail). Each exit signal ends the program
        # with 128 + the signal, the run's process group stopped and its
        # folder gone from TMPDIR.
        fake = os.path.join(self.tmp.name, "python3")
        with open(fake, "w") as f:
            f.write("#!/bin/sh\n[ \"$1\" = -c ] && exit 0\n"
                    "d=$(dirname \"$1\")\nmkdir -p \"$d/sim\"\necho x > \"$d/sim/port_ut_1\"\n"
                    "sleep 120 &\necho \"$$ $!\" > \"$PIDS.tmp\"\nmv \"$PIDS.tmp\" \"$PIDS\"\n"
                    "i=0\nwhile [ $i -lt 1200 ]; do i=$((i+1)); echo \"progress: step $i energy -1.0 dB\"; "
                    "sleep 0.05; done\n")
        os.chmod(fake, 0o755)

        def alive(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] != "Z"
            except OSError:
                return False

        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig=sig.name):
                work = os.path.join(self.tmp.name, "tmp-" + sig.name)
                os.mkdir(work)
                pids = os.path.join(self.tmp.name, "pids-" + sig.name)
                p = subprocess.Popen(
                    [BIN] + ARGS[:15] + ["--thickness", "0.8", "--lossless", "--no-out",
                                         "--fullwave"],
                    cwd=self.tmp.name, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                    stderr=subprocess.PIPE,
                    env=dict(harness.CLEAN_ENV, LORVEXAD_PYTHON=fake, TMPDIR=work, PIDS=pids))
                deadline = time.monotonic() + 60
                while not os.path.exists(pids) and p.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertTrue(os.path.exists(pids), p.stderr.read().decode() if p.poll() is not None else "")
                with open(pids) as f:
                    script_pid, child_pid = (int(v) for v in f.read().split())
                self.assertEqual(len(os.listdir(work)), 1)
                p.send_signal(sig)
                _, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, 128 + sig, err.decode())
                self.assertEqual(os.listdir(work), [])
                deadline = time.monotonic() + 5  # the orphaned child reaped by init
                while alive(child_pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertFalse(alive(script_pid))
                self.assertFalse(alive(child_pid))


if __name__ == "__main__":
    unittest.main()
