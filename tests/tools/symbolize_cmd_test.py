#!/usr/bin/env python3
"""The symbolizer's Windows command, run by Wine's cmd: it runs the script of its own name
beside it with a Python of 3.10 or later, the launcher py's or else the python on the PATH, and
hands on the arguments and the status; with no such Python it says in one line how to get one,
and ends with status 2.

The prefix holds no Python. A Python is played by a small Windows program, built here with the
project's cross compiler: given code to run, it fails the one check a Python older than 3.10
fails when it is told to be one, and runs any other code without fault; given a script, it
prints its arguments. The command is tried under the installed name, typed
without its suffix as a user types it.
"""

import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
from zero_tools import SKIPPED  # noqa: E402
from zero_tools import wine  # noqa: E402

COMMAND = source_root / "tools" / "symbolize.cmd"
COMPILER = "i686-w64-mingw32-gcc"
# Runs "-c CODE" (after the launcher's -3): exits with 1 when PLAYED_PYTHON_OLDER is set and
# the code ends in 1 on a Python older than 3.10, else with 0. Prints any other arguments, each
# in brackets, and ends with 7.
PLAYED_PYTHON = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(int argc, char** argv)
{
    int first = argc > 1 && strcmp(argv[1], "-3") == 0 ? 2 : 1;
    if (argc > first + 1 && strcmp(argv[first], "-c") == 0) {
        int older = getenv("PLAYED_PYTHON_OLDER") != NULL;
        return older && strcmp(argv[first + 1],
                               "import sys; sys.exit(sys.version_info < (3, 10))") == 0;
    }
    for (int i = 1; i < argc; ++i)
        printf("[%s]", argv[i]);
    printf("\n");
    return 7;
}
"""
MISSING = ("zero-symbolize: needs Python 3.10 or later: install it from "
           "https://www.python.org/downloads/windows/ and make sure `py` or `python` is on "
           "PATH\r\n")
played_python = None  # the built program


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class CommandTest(unittest.TestCase):
    def test_the_python_it_finds_runs_the_script_or_it_says_how_to_get_one(self):
        # (the Python on hand: py, python or none; whether it is older than 3.10; the status,
        # standard output and standard error; {script} stands for the script's path)
        cases = [
            (None, False, 2, "", MISSING),
            ("python", False, 7, "[{script}][--exe][zero.exe][report file.txt]\r\n", ""),
            ("python", True, 2, "", MISSING),
            ("py", False, 7, "[-3][{script}][--exe][zero.exe][report file.txt]\r\n", ""),
            ("py", True, 2, "", MISSING),
        ]
        for python, older, status, output, errors in cases:
            with self.subTest(python=python, older=older), \
                    tempfile.TemporaryDirectory() as directory:
                folder = Path(directory)
                shutil.copy(COMMAND, folder / "zero-symbolize.cmd")
                if python:
                    shutil.copy(played_python, folder / f"{python}.exe")
                # cmd looks for a program in the current folder first.
                result = subprocess.run(
                    ["wine", "cmd", "/c", "zero-symbolize", "--exe", "zero.exe",
                     "report file.txt"],
                    cwd=folder, capture_output=True, stdin=subprocess.DEVNULL, timeout=120,
                    env={**wine.environment(), **({"PLAYED_PYTHON_OLDER": "1"} if older else {})})
                script = windows_path(folder / "zero-symbolize.py")
                self.assertEqual(
                    (result.returncode, result.stdout.decode(), result.stderr.decode()),
                    (status, output.format(script=script), errors))


def main():
    global played_python
    reason = wine.missing()
    if reason is None and shutil.which(COMPILER) is None:
        reason = f"{COMPILER} is not installed (scripts/setup installs it)"
    if reason:
        print(f"skipped: {reason}", file=sys.stderr)
        return SKIPPED
    with tempfile.TemporaryDirectory() as directory:
        played_python = Path(directory) / "python.exe"
        source = Path(directory) / "python.c"
        source.write_text(PLAYED_PYTHON)
        subprocess.run([COMPILER, "-O1", "-o", str(played_python), str(source)], check=True,
                       timeout=120)
        with wine.session():
            program = unittest.main(exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
