"""The program in English on request: with LANGUAGE=en LANG=C.UTF-8 the
command line's refusals, its stops, --help, the plot's texts (read back from
the PDF by poppler's pdftotext), the report and the cross-section command are
English; without it (LANG=C.UTF-8, or a locale of another language) they are
Russian; the results file and the form are the same bytes in every locale.

Run: LORVEXAD_BIN=... CATALOGUE=.../lorvexad.mo /usr/bin/python3 test_english.py
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402
from harness import Session  # noqa: E402

BIN = os.environ.get("LORVEXAD_BIN", "")
CYRILLIC = re.compile("[\u0400-\u04ff]")

RUSSIAN = dict(harness.CLEAN_ENV)
ENGLISH = dict(harness.CLEAN_ENV, LANGUAGE="en")
# Another language than English: its catalogue does not exist, Russian stays.
GERMAN = dict(harness.CLEAN_ENV, LANGUAGE="de")

DESIGN = ["design", "--termination", "2", "--sections", "3", "--response", "C",
          "--ripple", "0.5", "--f-low", "950", "--f-high", "1050"]


def run(args, env, cwd, binary=None):
    return subprocess.run([binary or BIN] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120, env=env)


class English(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def sub(self, name):
        d = os.path.join(self.dir.name, name)
        os.makedirs(d, exist_ok=True)
        return d

    def test_refusals_and_stops_follow_the_locale(self):
        cases = [
            # (arguments, exit code, an English line, its Russian line)
            (["design", "--termination", "3", "--sections", "3", "--response", "B",
              "--f-low", "900", "--f-high", "1100"], 2,
             "lorvexad design: --termination 3: accepted: 2 (loaded at both ends) or 1 (at one end)",
             "lorvexad design: --termination 3: допустимо 2 (нагрузка с обоих концов) или 1 (с одного)"),
            (["design", "--termination", "2", "--sections", "3"], 2,
             "lorvexad design: required options are missing: --response, --f-low, --f-high",
             "lorvexad design: не заданы обязательные параметры --response, --f-low, --f-high"),
            (["design", "--methd", "accurate"], 2,
             "lorvexad design: unknown option --methd; did you mean --method?",
             "lorvexad design: неизвестный параметр --methd; может быть, --method?"),
            (DESIGN[:-4] + ["--f-low", "900", "--f-high", "950", "--plot", "p.jpg"], 2,
             "lorvexad design: --plot p.jpg: the extension .jpg is not of this format; "
             "accepted: .png, .svg, .pdf",
             "lorvexad design: --plot p.jpg: расширение .jpg не того формата; "
             "допустимо .png, .svg, .pdf"),
            # The classic method's stop, and the honest default's warning.
            (["design", "--termination", "2", "--sections", "3", "--response", "B",
              "--f-low", "30", "--f-high", "5000"], 3,
             " Strip W(2) cannot be realised: the coupling between the resonators is too strong.",
             " Полосок W(2) не реализуем: слишком сильная связь между резонаторами."),
            # The accurate method's stop at a limit of the board house.
            (DESIGN + ["--method", "accurate", "--min-gap", "5"], 3,
             " A gap between strips below the allowed 5.00 mm is needed.",
             " Нужен зазор между полосками меньше допустимого 5.00 мм."),
            (DESIGN + ["--no-out"], 0,
             "lorvexad: a classic layout, when built, does not give the requested response "
             "(check with --analyse); --method accurate gives the requested response",
             "lorvexad: топология классического метода, изготовленная, не дает заказанной АЧХ "
             "(проверьте --analyse); заказанную АЧХ дает --method accurate"),
        ]
        for args, code, english, russian in cases:
            with self.subTest(args=" ".join(args)):
                for env, line in ((ENGLISH, english), (RUSSIAN, russian), (GERMAN, russian)):
                    r = run(args, env, self.sub("refusals"))
                    self.assertEqual(r.returncode, code, r.stderr.decode())
                    self.assertIn(line, r.stderr.decode().splitlines())

    def test_json_keys_stay_and_its_messages_follow(self):
        # A board the export refuses (a 20 ohm feed is too wide for the taps).
        args = ["design", "--termination", "2", "--sections", "3", "--response", "C",
                "--ripple", "0.5", "--f-low", "900", "--f-high", "920", "--r-load", "20",
                "--svg", "f.svg", "--json", "-"]
        docs = {}
        for name, env in (("en", ENGLISH), ("ru", RUSSIAN)):
            r = run(args, env, self.sub("json_" + name))
            self.assertEqual(r.returncode, 3, r.stderr.decode())
            docs[name] = json.loads(r.stdout.decode())
        en, ru = docs["en"], docs["ru"]
        self.assertEqual(en["outcome"]["status"], "export_limit")
        self.assertTrue(en["outcome"]["message"].startswith("The board cannot be built: "),
                        en["outcome"]["message"])
        self.assertTrue(ru["outcome"]["message"].startswith("Плата не строится: "))

        def keys(d):
            if isinstance(d, dict):
                return {k: keys(v) for k, v in d.items()}
            return None
        self.assertEqual(keys(en), keys(ru))
        self.assertTrue(en["warnings"][0].startswith("a classic layout, when built,"))
        # Everything else the same, numbers included.
        for doc in (en, ru):
            doc["outcome"].pop("message")
            doc.pop("warnings")
        self.assertEqual(en, ru)

    def test_help_follows_the_locale(self):
        en = run(["--help"], ENGLISH, self.sub("help")).stdout.decode()
        ru = run(["--help"], RUSSIAN, self.sub("help")).stdout.decode()
        self.assertIn("Usage", en)
        self.assertIn("Запуск", ru)
        en_design = run(["design", "--help"], ENGLISH, self.sub("help")).stdout.decode()
        for text in ("Exit codes", "--f-low"):
            self.assertIn(text, en_design)
        self.assertIsNone(CYRILLIC.search(en + en_design), "Russian left in the English help")

    def test_plot_and_report_follow_the_locale(self):
        pdftotext = shutil.which("pdftotext")
        self.assertIsNotNone(pdftotext, "poppler-utils (pdftotext) is not installed")
        args = DESIGN + ["--method", "accurate", "--plot", "p.pdf", "--report", "r.html"]
        texts = {}
        for name, env in (("en", ENGLISH), ("ru", RUSSIAN)):
            d = self.sub(name)
            r = run(args, env, d)
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            plot = subprocess.run([pdftotext, os.path.join(d, "p.pdf"), "-"], capture_output=True,
                                  text=True, timeout=60).stdout
            with open(os.path.join(d, "r.html"), encoding="utf-8") as f:
                page = f.read()
            titles = re.findall(r'<section id="([a-z]+)">\s*<h2>([^<]*)</h2>', page)
            texts[name] = (plot, page, dict(titles))
        plot, page, titles = texts["en"]
        for text in ("Frequency, MHz", "Level, dB", "Group delay, ns", "requested band",
                     "accurate method", "Chebyshev"):
            self.assertIn(text, plot)
        self.assertIsNone(CYRILLIC.search(plot), "Russian left in the English plot")
        self.assertEqual(titles, {"request": "Request", "method": "Method and model",
                                  "dimensions": "Dimensions", "parts": "Parts", "layout": "Layout",
                                  "response": "Frequency response", "figures": "Figures",
                                  "fabrication": "Fabrication"})
        self.assertIn('lang="en"', page)
        plot, page, titles = texts["ru"]
        self.assertIn("Частота, МГц", plot)
        self.assertEqual(titles["request"], "Задание")
        self.assertEqual(titles["fabrication"], "Изготовление")
        self.assertIn('lang="ru"', page)

    def test_results_file_and_form_stay_russian(self):
        # The command line's results file: the same bytes in both locales.
        files = []
        for name, env in (("en", ENGLISH), ("ru", RUSSIAN)):
            r = run(DESIGN + ["--method", "accurate", "--model", "lines", "--yield", "20"], env,
                    self.sub("file_" + name))
            self.assertEqual(r.returncode, 0, r.stderr.decode())
            with open(os.path.join(self.sub("file_" + name), "lorvexad.txt"), "rb") as f:
                files.append(f.read())
        self.assertEqual(files[0], files[1])
        self.assertIn("годных", files[0].decode("cp866"))
        # The form: every screen a cycle shows, and its results file, the same.
        rows = [("2", 3), ("3\r", 4), ("C", 5), ("0.5\r", 6), ("900\r", 7), ("1100\r", 8),
                ("\r", 10), ("\r", 11), ("\r", 12), ("\r", None)]
        runs = []
        for name, env in (("en", ENGLISH), ("ru", RUSSIAN)):
            d = self.sub("form_" + name)
            s = Session([BIN], env=env, cwd=d)
            screens = []
            try:
                s.wait_for(lambda x: "Расчет полосового МПЛ" in x.row(1), what="the title")
                s.settle()
                screens.append(s.text())
                for keys, next_row in rows:
                    s.send(keys)
                    if next_row is not None:
                        s.wait_for(lambda x, r=next_row: x.row(r).strip() != "",
                                   what="row %d" % next_row)
                        s.settle()
                        screens.append(s.text())
                s.wait_for(lambda x: "Еще посчитаем [Y/N] ?" in x.text(), timeout_s=60,
                           what="the again question")
                s.settle()
                screens.append(s.text())
                s.send("n")
                self.assertEqual(s.wait_exit(), 0)
                screens.append(s.text())
            finally:
                s.close()
            with open(os.path.join(d, "lorvexad.txt"), "rb") as f:
                runs.append((screens, f.read()))
        self.assertEqual(runs[0][1], runs[1][1])
        for en, ru in zip(runs[0][0], runs[1][0]):
            self.assertEqual(en, ru)

    def test_cross_section_follows_the_locale(self):
        args = ["cross-section", "--widths", "2.5,2.5", "--gaps", "0.5"]
        en = run(args, ENGLISH, self.sub("xs"))
        ru = run(args, RUSSIAN, self.sub("xs"))
        self.assertEqual(en.returncode, 0, en.stderr.decode())
        self.assertIn("Capacitance matrix with the substrate, pF/m:", en.stdout.decode())
        self.assertIn("Even mode: Z0 = ", en.stdout.decode())
        self.assertIn("Матрица емкостей с подложкой, пФ/м:", ru.stdout.decode())
        # The figures are the same whatever the language.
        numbers = [re.findall(r"-?\d+\.\d+", r.stdout.decode()) for r in (en, ru)]
        self.assertEqual(numbers[0], numbers[1])
        bad = run(["cross-section", "--widths", "2,,3"], ENGLISH, self.sub("xs"))
        self.assertEqual(bad.returncode, 2)
        self.assertIn("an empty value in the list", bad.stderr.decode())

    def test_catalogue_found_beside_an_installed_program(self):
        # A prefix as `cmake --install` lays it out: bin/lorvexad and
        # share/locale/en/LC_MESSAGES/lorvexad.mo. Its catalogue is a small
        # one of its own, so that the text shows which catalogue was read.
        prefix = self.sub("prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        mo_dir = os.path.join(prefix, "share", "locale", "en", "LC_MESSAGES")
        os.makedirs(mo_dir)
        program = os.path.join(prefix, "bin", "lorvexad")
        shutil.copy(BIN, program)
        po = os.path.join(self.dir.name, "own.po")
        with open(po, "w", encoding="utf-8") as f:
            f.write('msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\n'
                    'msgid "Русский"\nmsgstr "English"\n\n'
                    'msgid "не число"\nmsgstr "NOT A NUMBER (installed catalogue)"\n')
        subprocess.run(["msgfmt", "-o", os.path.join(mo_dir, "lorvexad.mo"), po], check=True,
                       timeout=60)
        args = ["design", "--termination", "2", "--sections", "3", "--response", "B",
                "--f-low", "abc", "--f-high", "1100"]
        r = run(args, ENGLISH, self.sub("installed"), program)
        self.assertIn("NOT A NUMBER (installed catalogue)", r.stderr.decode())
        # LORVEXAD_LOCALEDIR comes first: the build tree's catalogue ...
        build_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.environ["CATALOGUE"])))
        env = dict(ENGLISH, LORVEXAD_LOCALEDIR=build_dir)
        r = run(args, env, self.sub("installed"), program)
        self.assertIn("--f-low abc: not a number", r.stderr.decode())
        # ... and a folder without a catalogue leaves the texts Russian.
        env["LORVEXAD_LOCALEDIR"] = self.sub("empty")
        r = run(args, env, self.sub("installed"), program)
        self.assertIn("--f-low abc: не число", r.stderr.decode())


if __name__ == "__main__":
    unittest.main()
