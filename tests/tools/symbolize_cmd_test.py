#!/usr/bin/env python3
"""The symbolizer's Windows command, run by Wine's cmd in a prefix without any Python: it says
in one line how to get one, and ends with status 2.

The command runs the script of its own name beside it, so it is tried under the installed name,
typed without its suffix as a user types it.
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(source_root / "tools"))
from zero_tools import SKIPPED  # noqa: E402
from zero_tools import wine  # noqa: E402

COMMAND = source_root / "tools" / "symbolize.cmd"


class WithoutPythonTest(unittest.TestCase):
    def test_how_to_get_python_in_one_line(self):
        with tempfile.TemporaryDirectory() as directory:
            shutil.copy(COMMAND, Path(directory) / "zero-symbolize.cmd")
            Path(directory, "zero-symbolize.py").write_text("raise SystemExit(3)\n")
            result = subprocess.run(["wine", "cmd", "/c", "zero-symbolize", "--exe", "zero.exe"],
                                    cwd=directory, env=wine.environment(), capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=120)
        self.assertEqual(
            (result.returncode, result.stdout, result.stderr.decode()),
            (2, b"", "zero-symbolize: needs Python 3.10 or later: install it from "
                     "https://www.python.org/downloads/windows/ and make sure `py` or `python` "
                     "is on PATH\r\n"))


def main():
    reason = wine.missing()
    if reason:
        print(f"skipped: {reason}", file=sys.stderr)
        return SKIPPED
    with wine.session():
        program = unittest.main(exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
