"""The installed program: `cmake --install` into a temporary prefix, and
the Debian package that CPack makes (`make deb`) unpacked with
`dpkg-deb -x` into a temporary root; in each the program runs
(`--version`), its man page reads with `man -l` (man-db), and the bash
completion (written from the option table) completes option names.

Run under /usr/bin/python3 with BUILD_DIR set to the build folder.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("BUILD_DIR", "")
ENV = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": "/tmp", "MANPAGER": "cat",
       "MANWIDTH": "100"}


def run(args, **kw):
    return subprocess.run(args, capture_output=True, timeout=300, env=ENV, **kw)


class Package(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lorvexad-package-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def check_installed(self, root):
        """The three files under root/{bin,share/...}, each doing its part."""
        program = os.path.join(root, "bin", "lorvexad")
        r = run([program, "--version"])
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.assertEqual(r.stdout.decode(), "lorvexad 0.1\n")
        # The English catalogue beside it, found there (the build tree's
        # hidden by LORVEXAD_LOCALEDIR naming the installed folder).
        locale = os.path.join(root, "share", "locale")
        self.assertTrue(os.path.isfile(os.path.join(locale, "en", "LC_MESSAGES", "lorvexad.mo")))
        r = subprocess.run([program, "design", "--termination", "3"], capture_output=True,
                           timeout=60, env=dict(ENV, LANGUAGE="en", LORVEXAD_LOCALEDIR=locale))
        self.assertIn("required options are missing", r.stderr.decode())

        page = os.path.join(root, "share", "man", "man1", "lorvexad.1")
        r = run(["man", "-l", page])
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        text = r.stdout.decode("utf-8")
        for must in ("LORVEXAD(1)", "--method", "КОМАНДА DESIGN", "--termination", "--f-low",
                     "Коды выхода"):
            self.assertIn(must, text)

        completion = os.path.join(root, "share", "bash-completion", "completions", "lorvexad")
        script = ("source %s; COMP_WORDS=(lorvexad design --f-); COMP_CWORD=2; _lorvexad; "
                  "echo ${COMPREPLY[@]}; COMP_WORDS=(lorvexad --met); COMP_CWORD=1; _lorvexad; "
                  "echo ${COMPREPLY[@]}; COMP_WORDS=(lorvexad --method ''); COMP_CWORD=2; "
                  "_lorvexad; echo ${COMPREPLY[@]}" % completion)
        env = dict(ENV, PATH=os.path.dirname(program) + ":" + ENV["PATH"])
        r = subprocess.run(["bash", "--norc", "-c", script], capture_output=True, env=env,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        lines = r.stdout.decode().splitlines()
        self.assertEqual(sorted(lines[0].split()), ["--f-high", "--f-low", "--f-start", "--f-stop"])
        self.assertEqual(lines[1].split(), ["--method"])
        self.assertEqual(sorted(lines[2].split()), ["accurate", "classic"])

    def test_cmake_install(self):
        prefix = os.path.join(self.dir, "prefix")
        r = run(["cmake", "--install", BUILD, "--prefix", prefix, "--strip"])
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.check_installed(prefix)

    def test_debian_package(self):
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                 "-B", self.dir], cwd=self.dir)
        self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        debs = [f for f in os.listdir(self.dir) if f.endswith(".deb")]
        self.assertEqual(len(debs), 1, os.listdir(self.dir))
        deb = os.path.join(self.dir, debs[0])

        def field(name):
            return run(["dpkg-deb", "-f", deb, name]).stdout.decode().strip()

        self.assertEqual(field("Package"), "lorvexad")
        depends = field("Depends")
        # (libstdc++6 and libgcc-s1 too in the sanitizer build; the default
        # build links the C++ runtime in, for start-up time.)
        for lib in ("libc6", "libpng16-16", "libncursesw6"):
            self.assertIn(lib, depends)
        self.assertNotIn("sdl", depends.lower())  # loaded on demand only
        self.assertIn("libsdl2-2.0-0", field("Recommends"))

        root = os.path.join(self.dir, "root")
        r = run(["dpkg-deb", "-x", deb, root])
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        self.check_installed(os.path.join(root, "usr"))


if __name__ == "__main__":
    if not BUILD:
        sys.exit("BUILD_DIR is not set")
    unittest.main()
