"""The bash completion written from the option table at build time: each
command completes its own option names, a word option its words, a file or
folder option names from the file system, and a number nothing.

Run under /usr/bin/python3 with COMPLETION set to the written script.
"""

import os
import subprocess
import tempfile
import unittest

COMPLETION = os.environ.get("COMPLETION", "")


def complete(*words):
    """COMPREPLY for the command line `words`, the last one being completed."""
    quoted = " ".join("'%s'" % w for w in words)
    script = ("source '%s'; COMP_WORDS=(%s); COMP_CWORD=%d; _lorvexad; "
              "printf '%%s\\n' \"${COMPREPLY[@]}\"" % (COMPLETION, quoted, len(words) - 1))
    with tempfile.TemporaryDirectory() as d:
        os.mkdir(os.path.join(d, "boards"))
        open(os.path.join(d, "f.s2p"), "w").close()
        r = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, cwd=d,
                           env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}, timeout=60)
    assert r.returncode == 0, r.stderr.decode()
    return sorted(line for line in r.stdout.decode().splitlines() if line)


class Completion(unittest.TestCase):
    def test_each_command_its_own_names(self):
        cases = [
            (("lorvexad", "--f-"), ["--f-start", "--f-stop"]),  # --f-low is design's
            (("lorvexad", "design", "--f-"), ["--f-high", "--f-low", "--f-start", "--f-stop"]),
            (("lorvexad", "cross-section", "--"),
             ["--copper-um", "--er", "--gaps", "--help", "--json", "--thickness", "--widths"]),
            (("lorvexad", "de"), ["design"]),
            (("lorvexad", "design", "--show"), []),  # the form's own
            (("lorvexad", "--vers"), ["--version"]),
        ]
        for words, want in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), want)

    def test_values_by_kind(self):
        cases = [
            (("lorvexad", "--method", ""), ["accurate", "classic"]),
            (("lorvexad", "design", "--cs-series", "E1"), ["E12"]),
            (("lorvexad", "design", "--response", ""), ["B", "C"]),
            (("lorvexad", "--fullwave-mesh", "f"), ["fine"]),
            (("lorvexad", "design", "--f-low", ""), []),  # a number: nothing to offer
            (("lorvexad", "cross-section", "--widths", ""), []),
            (("lorvexad", "--s2p", "f"), ["f.s2p"]),
            (("lorvexad", "--gerber", ""), ["boards"]),  # folders only
        ]
        for words, want in cases:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), want)


if __name__ == "__main__":
    unittest.main()
