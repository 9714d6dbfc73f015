"""The catalogue against the sources: po/lorvexad.pot holds exactly the texts
the sources mark (a fresh xgettext run, po/update-pot.sh), and po/en.po
translates every one of them, none fuzzy (GNU gettext's msgcmp and msgattrib).

Run: SOURCE_DIR=... /usr/bin/python3 test_catalogue.py
"""

import os
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PO = os.path.join(SOURCE, "po")


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60)


class Catalogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.fresh = os.path.join(cls.tmp.name, "fresh.pot")
        r = run(os.path.join(PO, "update-pot.sh"), cls.fresh)
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_template_holds_the_sources_texts(self):
        committed = os.path.join(PO, "lorvexad.pot")
        # Each way round: no text of the sources missing, none left over.
        for ref, defs in ((self.fresh, committed), (committed, self.fresh)):
            r = run("msgcmp", "--use-untranslated", defs, ref)
            self.assertEqual(r.returncode, 0,
                             "po/lorvexad.pot differs from the sources; run po/update-pot.sh\n"
                             + r.stderr)

    def test_english_translates_every_text(self):
        en = os.path.join(PO, "en.po")
        r = run("msgcmp", en, self.fresh)
        self.assertEqual(r.returncode, 0, "po/en.po lacks translations:\n" + r.stderr)
        fuzzy = run("msgattrib", "--only-fuzzy", "--no-obsolete", en)
        self.assertEqual(fuzzy.stdout.count('msgid "'), 0, "fuzzy entries:\n" + fuzzy.stdout)
        stats = run("msgfmt", "--check", "--statistics", "-o", os.devnull, en)
        self.assertEqual(stats.returncode, 0, stats.stderr)
        self.assertNotIn("untranslated", stats.stderr)
        self.assertNotIn("fuzzy", stats.stderr)


if __name__ == "__main__":
    unittest.main()
