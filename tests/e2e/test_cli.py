"""End-to-end: the command line against the form. The same answers typed
into the form in a pseudo-terminal and given to `lorvexad design` write
byte-identical results files; the command line needs no terminal.

Run: LORVEXAD_BIN=... /usr/bin/python3 test_cli.py [Cli.test_name]
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Session  # noqa: E402

BIN = os.environ.get("LORVEXAD_BIN", "")

TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."
AGAIN = "Еще посчитаем [Y/N] ?"

# Each case: the rows as typed (None: Enter on the value offered), and the
# same answers as options. Rows 5 and 9 only where the form asks them.
CASES = [
    ("chebyshev_both_ends_offered_length",
     [("2", 3), ("3\r", 4), ("C", 5), ("0.5\r", 6), ("900\r", 7), ("1100\r", 8), ("\r", 10),
      ("\r", 11), ("\r", 12), ("\r", None)],
     ["--termination", "2", "--sections", "3", "--response", "C", "--ripple", "0.5",
      "--f-low", "900", "--f-high", "1100"]),
    ("butterworth_one_end",
     [("1", 3), ("3\r", 4), ("B", 6), ("950\r", 7), ("1050\r", 8), ("50\r", 9), ("75\r", 10),
      ("\r", 11), ("\r", 12), ("\r", None)],
     ["--termination", "1", "--sections", "3", "--response", "B", "--f-low", "950",
      "--f-high", "1050", "--r-load", "50", "--r-source", "75"]),
    ("chebyshev_even_one_end_every_row_typed",
     [("1", 3), ("4\r", 4), ("C", 5), ("0.2\r", 6), ("1900\r", 7), ("2100\r", 8), ("50\r", 9),
      ("30\r", 10), ("45\r", 11), ("0.8\r", 12), ("7.5\r", None)],
     ["--termination", "1", "--sections", "4", "--response", "C", "--ripple", "0.2",
      "--f-low", "1900", "--f-high", "2100", "--r-load", "50", "--r-source", "30",
      "--z-res", "45", "--thickness", "0.8", "--length", "7.5"]),
]


def progress_window(session):
    return "".join(session.row(r)[29:50] for r in range(15, 23))


def run(args, cwd):
    """The program with no terminal at all: standard streams are pipes."""
    return subprocess.run([BIN] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30, env=harness.CLEAN_ENV)


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def form_file(self, rows, options=()):
        """Types the rows into the form and returns the results file it wrote."""
        form_dir = os.path.join(self.dir.name, "form")
        os.mkdir(form_dir)
        env = dict(harness.CLEAN_ENV)
        s = Session([BIN] + list(options), env=env, cwd=form_dir)
        try:
            s.wait_for(lambda x: TITLE in x.row(1), what="the title")
            for keys, next_row in rows:
                s.send(keys)
                if next_row is not None:
                    s.wait_for(lambda x, r=next_row: x.row(r).strip() != "",
                               what="row %d" % next_row)
            s.wait_for(lambda x: AGAIN in progress_window(x), timeout_s=60,
                       what="the again question")
            s.send("n")
            self.assertEqual(s.wait_exit(), 0)
        finally:
            s.close()
        with open(os.path.join(form_dir, "lorvexad.txt"), "rb") as f:
            return f.read()

    def test_accurate_form_and_command_line_write_the_same_file(self):
        """--method accurate: the form offers the method's length and writes
        the same file as the command line (Cs to two decimals, the method's
        last line)."""
        rows = [("2", 3), ("3\r", 4), ("C", 5), ("0.5\r", 6), ("950\r", 7), ("1050\r", 8),
                ("\r", 10), ("\r", 11), ("\r", 12), ("\r", None)]
        form = self.form_file(rows, ["--method", "accurate"])
        line_dir = os.path.join(self.dir.name, "line")
        os.mkdir(line_dir)
        r = run(["design", "--method", "accurate", "--termination", "2", "--sections", "3",
                 "--response", "C", "--ripple", "0.5", "--f-low", "950", "--f-high", "1050"],
                line_dir)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        with open(os.path.join(line_dir, "lorvexad.txt"), "rb") as f:
            self.assertEqual(f.read(), form)
        lines = form.decode("cp866").split("\r\n")
        self.assertTrue(lines[-2].startswith(" Точный расчет:"), lines[-2])

    def test_standard_cs_and_yield_on_the_form_as_on_the_command_line(self):
        """--cs-series and --yield apply to the form's accurate cycles: the
        same file as the command line, Cs from the series and the yield on
        the method's last line (the same seed draws the same boards)."""
        rows = [("2", 3), ("3\r", 4), ("C", 5), ("0.5\r", 6), ("950\r", 7), ("1050\r", 8),
                ("\r", 10), ("\r", 11), ("\r", 12), ("\r", None)]
        options = ["--method", "accurate", "--cs-series", "E24", "--yield", "30"]
        form = self.form_file(rows, options)
        line_dir = os.path.join(self.dir.name, "line")
        os.mkdir(line_dir)
        r = run(["design", "--termination", "2", "--sections", "3", "--response", "C",
                 "--ripple", "0.5", "--f-low", "950", "--f-high", "1050"] + options, line_dir)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        with open(os.path.join(line_dir, "lorvexad.txt"), "rb") as f:
            self.assertEqual(f.read(), form)
        lines = form.decode("cp866").split("\r\n")
        self.assertIn("годных", lines[-2])
        self.assertIn("30 плат", lines[-2])

    def test_form_and_command_line_write_the_same_file(self):
        for name, rows, options in CASES:
            with self.subTest(name):
                form = self.form_file(rows)
                line_dir = os.path.join(self.dir.name, "line")
                os.mkdir(line_dir)
                r = run(["design"] + options, line_dir)  # the default --out
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                with open(os.path.join(line_dir, "lorvexad.txt"), "rb") as f:
                    self.assertEqual(f.read(), form)
                for sub in ("form", "line"):
                    for entry in os.listdir(os.path.join(self.dir.name, sub)):
                        os.remove(os.path.join(self.dir.name, sub, entry))
                    os.rmdir(os.path.join(self.dir.name, sub))

    def test_form_options_act_on_each_completed_cycle(self):
        """The form with --s2p, --svg, --plot, --csv and --report: the files
        after the first cycle, the results file as without options; after a
        second cycle (another band) the files are that cycle's; the classic
        export's line once the program has ended."""
        plain = self.form_file(CASES[0][1])
        form_dir = os.path.join(self.dir.name, "with_options")
        os.mkdir(form_dir)
        env = dict(harness.CLEAN_ENV)
        if "LSAN_OPTIONS" in os.environ:  # the sanitizer build's suppressions
            env["LSAN_OPTIONS"] = os.environ["LSAN_OPTIONS"]
        s = Session([BIN, "--s2p", "f.s2p", "--svg", "f.svg", "--plot", "f.pdf", "--csv", "f.csv",
                     "--report", "f.html", "--points", "101"], env=env, cwd=form_dir)

        def read(name, mode="r"):
            with open(os.path.join(form_dir, name), mode) as f:
                return f.read()

        def cycle(rows):
            for keys, next_row in rows:
                s.send(keys)
                if next_row is not None:
                    s.wait_for(lambda x, r=next_row: x.row(r).strip() != "",
                               what="row %d" % next_row)
            s.wait_for(lambda x: AGAIN in progress_window(x), timeout_s=30,
                       what="the again question")

        try:
            s.wait_for(lambda x: TITLE in x.row(1), what="the title")
            cycle(CASES[0][1])
            self.assertEqual(read("lorvexad.txt", "rb"), plain)
            self.assertIn("# HZ S RI R 50", read("f.s2p"))
            self.assertIn("<svg", read("f.svg"))
            self.assertEqual(read("f.pdf", "rb")[:5], b"%PDF-")
            rows = read("f.csv").splitlines()
            self.assertEqual(rows[0],
                             "f_mhz,s21_db,s11_db,s21_deg,s11_deg,group_delay_ns,ideal_s21_db")
            self.assertEqual(len(rows), 1 + 101)
            first_csv, page = read("f.csv"), read("f.html")
            self.assertIn("900.0–1100.0 МГц", page)
            for name in ("lorvexad.txt", "f.s2p", "f.svg", "f.pdf", "f.csv"):
                self.assertIn("<code>%s</code>" % name, page)

            s.send("y")
            s.wait_for(lambda x: TITLE in x.row(1) and x.row(3).strip() == "",
                       what="the second cycle's form")
            cycle(CASES[1][1])
            self.assertIn("950.0–1050.0 МГц", read("f.html"))
            self.assertNotEqual(read("f.csv"), first_csv)
            s.send("n")
            self.assertEqual(s.wait_exit(), 0)
            s.wait_for(lambda x: "--method accurate" in x.text(), what="the export's line")
        finally:
            s.close()

    def test_command_line_needs_no_terminal(self):
        d = self.dir.name
        options = CASES[0][2]
        for args in (["--help"], ["--version"], ["design", "--help"],
                     ["design"] + options + ["--json", "-", "--no-out"]):
            with self.subTest(args[-1]):
                r = run(args, d)
                self.assertEqual(r.returncode, 0, r.stderr.decode())
                r.stdout.decode("utf-8")  # UTF-8 throughout
        # The form alone needs a terminal; an unknown option is refused
        # before it is looked for.
        self.assertEqual(run([], d).returncode, 25)
        r = run(["--frobnicate"], d)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--frobnicate", r.stderr.decode("utf-8"))
        # A stop: exit 3, the Russian lines on standard error, no file.
        r = run(["design", "--termination", "2", "--sections", "3", "--response", "B",
                 "--f-low", "30", "--f-high", "5000"], d)
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr.decode("utf-8").splitlines(),
                         [" Полосок W(2) не реализуем: слишком сильная связь между резонаторами.",
                          " Сузьте полосу пропускания или укоротите резонаторы!"])
        self.assertEqual(os.listdir(d), [])

    def test_cross_section_prints_json_and_refuses_bad_lists(self):
        import json
        d = self.dir.name
        r = run(["cross-section", "--widths", "2.5,2.5", "--gaps", "0.5", "--json", "-"], d)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        doc = json.loads(r.stdout.decode("utf-8"))
        for key in ("program", "version", "inputs", "c_pf_per_m", "c_air_pf_per_m",
                    "z0_even_ohm", "z0_odd_ohm", "eeff_even", "eeff_odd"):
            self.assertIn(key, doc)
        self.assertEqual(len(doc["c_pf_per_m"]), 2)
        r = run(["cross-section", "--widths", "2.5,2.5", "--gaps", "0.5,1"], d)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--gaps 0.5,1", r.stderr.decode("utf-8"))
        self.assertEqual(r.stdout, b"")
        self.assertEqual(os.listdir(d), [])


if __name__ == "__main__":
    if not BIN:
        sys.exit("LORVEXAD_BIN is not set")
    unittest.main()
