#!/usr/bin/env python3
"""End to end: the product writes a real report, tools/symbolize names the place in the source.

Usage: symbolize_test.py --exe PATH [unittest options]. PATH is build/linux/zero or
build/windows/zero.exe (run under Wine); a missing Windows executable skips the run.
"""

import argparse
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(source_root / "tests" / "support"))
import wine  # noqa: E402

symbolize = source_root / "tools" / "symbolize"
skip_status = 77

annotated_header = re.compile(
    r"Runtime error (\d+) at \$([0-9A-F]{8})  (?P<function>.+?) at (?P<file>\S+):(?P<line>\d+)")
annotated_address_line = re.compile(
    r"  \$([0-9A-F]{8})  (?P<function>.+?) at (?P<file>\S+):(?P<line>\d+)")

executable = None


def without_parameters(function):
    return re.sub(r"\((?:[^()]|\([^()]*\))*\)( const)?$", "", function)


def is_windows_executable(path):
    with open(path, "rb") as file:
        return file.read(2) == b"MZ"


def run_product(program, stdin, arguments=()):
    """Runs the program on the given standard input; returns its exit status and standard
    error."""
    command = [str(program), *arguments]
    environment = dict(os.environ)
    if is_windows_executable(program):
        command = ["wine", *command]
        environment = wine.environment()
    # Files, not pipes: Wine's helper processes may keep a pipe open long after the program
    # has ended, and reading it to the end would stall.
    with tempfile.TemporaryFile() as output, tempfile.TemporaryFile() as errors:
        result = subprocess.run(command, input=stdin, stdout=output, stderr=errors,
                                env=environment, timeout=120)
        errors.seek(0)
        return result.returncode, errors.read()


def run_symbolize(program, report):
    return subprocess.run([sys.executable, str(symbolize), "--exe", str(program)],
                          input=report, capture_output=True, timeout=60)


class SymbolizeTest(unittest.TestCase):
    def assert_report_names(self, program, function, source_file, stdin, status, arguments=()):
        """Runs the program into a run-time error and checks that the symbolized report names
        the function (qualified, without parameters) and source file at the error's address,
        on its first line and on the address line that repeats it. Returns the line number it
        names. A fault program's report is checked the same way."""
        exit_status, report = run_product(program, stdin, arguments)
        self.assertEqual(exit_status, status, report)
        result = run_symbolize(program, report)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        lines = result.stdout.decode().splitlines()
        # Wine may have something to say before the report; the tool passes it through.
        first = next((i for i, line in enumerate(lines) if line.startswith("Runtime error")), None)
        self.assertIsNotNone(first, result.stdout.decode())
        header = annotated_header.fullmatch(lines[first])
        self.assertIsNotNone(header, result.stdout.decode())
        self.assertEqual(int(header.group(1)), status)
        self.assertEqual(without_parameters(header.group("function")), function)
        self.assertEqual(header.group("file"), source_file)
        address_line = annotated_address_line.fullmatch(lines[first + 1])
        self.assertIsNotNone(address_line, result.stdout.decode())
        self.assertEqual(address_line.group(1), header.group(2))
        self.assertEqual(address_line.group("function", "file", "line"),
                         header.group("function", "file", "line"))
        return int(header.group("line"))

    def test_invalid_first_token_is_placed_at_the_first_check_of_the_main_sequence(self):
        line = self.assert_report_names(executable, "main_sequence",
                                        "src/program/main_sequence.cpp", b"abc\r\n", 106)
        # The address is the return address of the check; the line must be the check's own,
        # not the statement after it.
        source = (source_root / "src/program/main_sequence.cpp").read_text().splitlines()
        self.assertEqual(source[line - 1].strip(), "check_io();")
        self.assertIn("read_integer(", source[line - 2])

    def test_fault_is_placed_at_the_faulting_function(self):
        if fault_program is None or not fault_program.is_file():
            self.skipTest("no fault program given, or it has not been built")
        self.assert_report_names(fault_program, "read_unmapped_memory",
                                 "tests/faults/access_violation.cpp", b"", 216)

    def test_missing_debug_file_is_named(self):
        if b".gnu_debuglink" not in executable.read_bytes():
            self.skipTest("this build keeps its symbols inside the executable")
        _, report = run_product(executable, b"abc\r\n")
        with tempfile.TemporaryDirectory() as directory:
            alone = Path(directory) / executable.name
            shutil.copy(executable, alone)
            result = run_symbolize(alone, report)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(f"debug file of {alone} is missing: expected {alone}.debug",
                      result.stderr.decode())

    def test_input_without_report_is_refused(self):
        result = run_symbolize(executable, b"0\r\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn("no run-time error report in the input", result.stderr.decode())


def load_symbolize():
    loader = importlib.machinery.SourceFileLoader("symbolize_tool", str(symbolize))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


class FaultCodesTest(unittest.TestCase):
    """The tool takes the fault codes from the fault filter's own table, and refuses a table it
    cannot read fully rather than lose a code."""

    def test_codes_of_the_program_table(self):
        codes = load_symbolize().read_fault_codes()
        table = (source_root / "src/faults/fault_codes.h").read_text()
        rows = re.findall(r"\{STATUS_\w+,\s*\{(\d+),", table)
        self.assertGreater(len(rows), 10, "the table's rows are no longer where the tool looks")
        # Every code of the table but the one that a failed unwinding also gives at a call,
        # and the 255 of exceptions that are no errors.
        self.assertEqual(codes, {int(code) for code in rows} - {217} | {255})

    def test_unreadable_row_is_refused(self):
        tool = load_symbolize()
        table = (source_root / "src/faults/fault_codes.h").read_text()
        changed = table.replace("{STATUS_STACK_OVERFLOW,          {202, false}},",
                                "{STATUS_STACK_OVERFLOW, FaultMapping{202, false}},")
        self.assertNotEqual(changed, table)
        with tempfile.TemporaryDirectory() as directory:
            copy = Path(directory) / "fault_codes.h"
            copy.write_text(changed)
            with self.assertRaisesRegex(tool.SymbolizeError, "STATUS_STACK_OVERFLOW"):
                tool.read_fault_codes([copy])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", type=Path, required=True)
    parser.add_argument("--fault-program", type=Path,
                        help="the access_violation fault program of the same target")
    arguments, rest = parser.parse_known_args()
    fault_program = arguments.fault_program.resolve() if arguments.fault_program else None
    if not arguments.exe.is_file():
        print(f"skipped: {arguments.exe} has not been built", file=sys.stderr)
        sys.exit(skip_status)
    executable = arguments.exe.resolve()
    if is_windows_executable(executable):
        if wine.missing():
            print(f"skipped: {wine.missing()}", file=sys.stderr)
            sys.exit(skip_status)
        with wine.session():
            unittest.main(argv=[sys.argv[0], *rest])
    unittest.main(argv=[sys.argv[0], *rest])
