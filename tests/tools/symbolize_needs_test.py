#!/usr/bin/env python3
"""What the symbolizer needs, said in one line and status 2 when it is missing: Python 3.10 or
later, and pyelftools.

No older Python is installed here, so an older one is played by this one: the symbolizer runs
with sys.version_info set back and the modules that the older Python lacks or cannot run
(dataclasses before 3.7, the annotations of zero_tools before 3.10) taken away, so that a check
that came after any of them would end in a traceback. That an older Python can read the file
at all is its syntax, which must be Python 3.6's.
"""

import ast
import subprocess
import sys
import unittest
from pathlib import Path

SYMBOLIZE = Path(__file__).resolve().parents[2] / "tools" / "symbolize"

# Runs the symbolizer as its own script under the name in sys.argv[1], with sys.version_info
# given by sys.argv[2] and the modules named in sys.argv[3] (comma-separated) made unimportable.
RUNNER = """
import sys
script, version, blocked = sys.argv[1:4]
sys.argv = sys.argv[4:]
if version:
    sys.version_info = tuple(int(part) for part in version.split(".")) + ("final", 0)
for name in filter(None, blocked.split(",")):
    sys.modules[name] = None
exec(compile(open(script).read(), script, "exec"), {"__name__": "__main__", "__file__": script})
"""


def run(name, arguments, version="", blocked=(), report=b""):
    return subprocess.run(
        [sys.executable, "-c", RUNNER, str(SYMBOLIZE), version, ",".join(blocked), name,
         *arguments], input=report, capture_output=True, timeout=60)


class PythonVersionTest(unittest.TestCase):
    def test_an_older_python_is_named_in_one_line(self):
        missing_on_older_pythons = ["dataclasses", "zero_tools", "elftools"]
        # (the version played, the name the tool is started under, what it writes)
        cases = [
            ("3.9.2", "zero-symbolize",
             "zero-symbolize: needs Python 3.10 or later; this is 3.9.2\n"),
            ("3.6.15", "/opt/zero/bin/zero-symbolize.py",
             "zero-symbolize: needs Python 3.10 or later; this is 3.6.15\n"),
        ]
        for version, name, message in cases:
            with self.subTest(version):
                result = run(name, ["--exe", "zero"], version, missing_on_older_pythons)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (2, b"", message))

    def test_the_oldest_python_it_needs_runs_it(self):
        result = run("symbolize", ["--version"], "3.10.0")
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertRegex(result.stdout.decode(), r"^zero \d+\.\d+")

    def test_the_file_is_python_3_6(self):
        ast.parse(SYMBOLIZE.read_text(), str(SYMBOLIZE), feature_version=(3, 6))


class PyelftoolsTest(unittest.TestCase):
    def test_missing_pyelftools_is_named_with_what_to_install(self):
        result = run("zero-symbolize", ["--exe", "zero"], blocked=["elftools"],
                     report=b"Runtime error 106 at $080480C1\r\n  $080480C1\r\n\r\n")
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr.decode()),
            (2, b"", "zero-symbolize: needs pyelftools, which is missing: install Debian's "
                     "python3-pyelftools, or run pip install pyelftools\n"))


if __name__ == "__main__":
    unittest.main()
