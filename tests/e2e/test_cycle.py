"""End-to-end: whole calculation cycles typed into the real program in a
pseudo-terminal of 80x25, as a new user would, with no picture support and
no display (so the again question comes on the text screen), and the
results file read back.

Run: LORVEXAD_BIN=... /usr/bin/python3 test_cycle.py [Cycle.test_name]
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import Session  # noqa: E402

BIN = os.environ.get("LORVEXAD_BIN", "")

TITLE = "Расчет полосового МПЛ - фильтра на стеклотекстолите."
REFUSAL = "Invalid number. Press any key..."
AGAIN = "Еще посчитаем [Y/N] ?"
SIGN_OFF = "Расчет окончен. До свидания!"
def field(session, row, width):
    """The text of a field: from column 55, or 54 on row 5."""
    start = 53 if row == 5 else 54
    return session.row(row)[start:start + width].strip()


def progress_window(session):
    """The characters inside the progress window, row after row."""
    return "".join(session.row(r)[29:50] for r in range(15, 23))


class Cycle(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        env = dict(harness.CLEAN_ENV)
        env.pop("DISPLAY", None)
        self.s = Session([BIN], env=env, cwd=self.dir.name)

    def tearDown(self):
        self.s.close()
        self.dir.cleanup()

    def results(self):
        with open(os.path.join(self.dir.name, "lorvexad.txt"), "rb") as f:
            return f.read()

    def then(self, keys, *fields):
        """Types keys, then waits until every (row, width, text) of `fields`
        shows in its field."""
        self.s.send(keys)
        self.s.wait_for(lambda x: all(field(x, r, w) == t for r, w, t in fields),
                        what="fields %r" % (fields,))

    def test_one_cycle_with_a_refusal_writes_what_the_form_shows(self):
        s = self.s
        s.wait_for(lambda x: TITLE in x.row(1), what="the title")
        self.then("2", (3, 2, "3"))
        s.send("5\r")
        s.wait_for(lambda x: x.row(4).startswith(" Фильтp Баттеpвоpта"), what="row 4")
        self.then("c", (4, 1, "C"), (5, 5, "1.000"))  # lower case: taken as C
        # A zero ripple is refused with the editor's message; a key, then
        # the user edits the refused text.
        s.send("0\r")
        s.wait_for(lambda x: x.row(5).startswith(" " + REFUSAL), what="the refusal")
        s.send(" ")
        s.wait_for(lambda x: x.row(5).startswith(" Амплитуда") and field(x, 5, 5) == "0",
                   what="the row redrawn with the refused text")
        self.then("\x7f0.5\r", (6, 8, "30.00"))  # Backspace, then a valid ripple
        self.then("900\r", (6, 8, "900"), (7, 8, "5000.00"))
        self.then("1100\r", (7, 8, "1100"), (8, 5, "50.0"))
        self.then("\x1b", (10, 5, "37.5"))  # Esc keeps 50.0
        self.then("50\r", (10, 5, "50"), (11, 5, "1.50"))
        s.send("\x1b")
        s.wait_for(lambda x: field(x, 12, 5) != "", what="the offered length")
        offered = field(s, 12, 5)
        # One eighth of the guided wavelength at 1 GHz on a 50 ohm line of
        # effective permittivity 3.584594: 19.806 mm.
        self.assertEqual(offered, "19.8")
        s.send("\r")
        s.wait_for(lambda x: AGAIN in progress_window(x), timeout_s=20,
                   what="the again question in the progress window")
        window = progress_window(s)
        # The whole report, its two rows before the results line; its cause
        # wrapped at words ("sixel/kitty" does not fit after "нет").
        rows = [s.row(r)[29:50].rstrip() for r in range(15, 23)]
        self.assertIn("Ошибка графики: нет", rows, window)
        at = rows.index("Ошибка графики: нет")
        self.assertEqual(rows[at + 1], "sixel/kitty и DISPLAY", window)
        self.assertLess(window.find("Ошибка графики"), window.find("Результаты расчета"))
        self.assertIn("Результаты расчета помещены в файл lorvexad.txt", window)

        text = self.results()
        self.assertTrue(text.endswith(b"\r\n"))
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        lines = text.decode("cp866").split("\r\n")[:-1]
        self.assertEqual(lines[0], "")
        self.assertEqual(lines[1], "  5 - звенный фильтр Чебышева")
        self.assertIn(" Нижняя частота полосы пропускания  900.00 МГц", lines)
        self.assertIn(" Верхняя частота полосы пропускания 1100.00 МГц", lines)
        self.assertIn(" Неравномерность в полосе пропускания 0.50 dB", lines)
        self.assertIn(" Сопротивление нагрузки   50.00 Ом", lines)
        self.assertIn(" Волновое сопротивление резонаторов  50.00 Ом", lines)
        self.assertIn(" Толщина подложки  1.50 мм", lines)
        self.assertIn(" Длина резонаторов  %s мм" % offered, lines)
        self.assertNotIn(" ВНИМАНИЕ!!! Фильтр Чебышева с четным N обладает трансформирующими",
                         lines)
        widths = [l for l in lines if l.startswith("    W ( ")]
        gaps = [l for l in lines if l.startswith("    S ( ")]
        self.assertEqual([w[8] for w in widths], list("12345"))
        self.assertEqual([g[8:10] for g in gaps], ["12", "23", "34", "45"])
        # A symmetric prototype (odd N, both ends): mirror-equal strips.
        self.assertEqual(widths[0][-9:], widths[4][-9:])
        self.assertEqual(gaps[0][-9:], gaps[3][-9:])

        s.send("n")
        self.assertEqual(s.wait_exit(), 0)
        self.assertIn(SIGN_OFF, s.text())  # the last screen stays readable
        # Below it, one line on how to get the sketch.
        after = s.text()[s.text().find(SIGN_OFF):]
        self.assertIn("lorvexad: эскиз фильтра не показан: нужен терминал с графикой sixel или "
                      "kitty", after.replace("\n", ""))

    def test_second_cycle_offers_the_first_cycles_entries(self):
        s = self.s
        s.wait_for(lambda x: TITLE in x.row(1), what="the title")
        # Esc, and the next key only once Esc has been taken: at once they
        # would be Alt with that key.
        s.send("2\x1b")
        s.wait_for(lambda x: x.row(4).startswith(" Фильтp Баттеpвоpта"), what="row 4")
        self.then("b", (6, 8, "30.00"))
        self.then("900\r", (7, 8, "5000.00"))
        self.then("1100\r", (8, 5, "50.0"))
        self.then("\x1b", (10, 5, "37.5"))
        self.then("50\r", (11, 5, "1.50"))
        self.then("\x1b", (12, 5, "19.8"))
        s.send("25\r")
        s.wait_for(lambda x: AGAIN in progress_window(x), timeout_s=20, what="the again question")
        s.send("y")
        s.wait_for(lambda x: TITLE in x.row(1) and "(2/1) ?" in x.row(2) and x.row(3).strip() == "",
                   what="the second cycle's form")
        self.then("2", (3, 2, "3"))
        s.send("\x1b")
        s.wait_for(lambda x: x.row(4).startswith(" Фильтp Баттеpвоpта"), what="row 4")
        self.then("B", (6, 8, "900.00"))  # the first cycle's entries come back
        self.then("\x1b", (7, 8, "1100.00"))
        self.then("\x1b\x1b", (10, 5, "50.0"))
        # The length is offered anew, not the 25 typed in the first cycle.
        self.then("\x1b\x1b", (12, 5, "19.8"))
        s.send("\x1b")
        s.wait_for(lambda x: AGAIN in progress_window(x), timeout_s=20, what="the again question")
        s.send("\x1b")  # Esc ends the program
        self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    if not BIN:
        sys.exit("LORVEXAD_BIN is not set")
    unittest.main()
