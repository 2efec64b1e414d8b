#!/usr/bin/env python3
"""End to end: the product writes a real report, the symbolizer names the place in the source.

    symbolize_test.py --exe PATH [--fault-program PATH] [--version V] [unittest options]
    symbolize_test.py --installed-from BUILD [--fault-program PATH] [--version V] ...

PATH is build/linux/zero or build/windows/zero.exe (run under Wine); a missing Windows
executable skips the run. With --installed-from, the build is installed into an empty folder
first (cmake --install) and the installed symbolizer runs there, with only python3 on the
PATH (no binutils), and finds the executable beside itself.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from zero_tools import SKIPPED
from zero_tools import wine

source_root = Path(__file__).resolve().parents[2]

annotated_header = re.compile(
    r"Runtime error (\d+) at \$([0-9A-F]{8})  (?P<function>.+?) at (?P<file>\S+):(?P<line>\d+)")
annotated_address_line = re.compile(
    r"  \$([0-9A-F]{8})  (?P<function>.+?) at (?P<file>\S+):(?P<line>\d+)")


class Tool:
    """How the symbolizer under test is run: the source tree's, or an installed one."""

    def __init__(self, command, environment=None, default_executable=None):
        self.command = command
        self.environment = environment
        # The executable the tool takes when none is named (installed: the one beside it).
        self.default_executable = default_executable

    def run(self, arguments, report=b""):
        return subprocess.run([*self.command, *arguments], input=report, capture_output=True,
                              env=self.environment, timeout=120)

    def symbolize(self, program, report):
        named = [] if program == self.default_executable else ["--exe", str(program)]
        return self.run(named, report)


tool = Tool([sys.executable, str(source_root / "tools" / "symbolize")])
executable = None
fault_program = None
expected_version = None
installed_prefix = None  # where --installed-from installed the build


def without_parameters(function):
    return re.sub(r"\((?:[^()]|\([^()]*\))*\)( const)?$", "", function)


def debug_file_of(program):
    """The debug file the build keeps for the program: beside it, or in .debug/ beside it once
    installed; the program itself when it keeps its symbols inside."""
    name = program.name + ".debug"
    return next((candidate for candidate in (program.parent / name,
                                             program.parent / ".debug" / name)
                 if candidate.is_file()), program)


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


class SymbolizeTest(unittest.TestCase):
    def symbolized(self, program, stdin, status):
        exit_status, report = run_product(program, stdin)
        self.assertEqual(exit_status, status, report)
        result = tool.symbolize(program, report)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        lines = result.stdout.decode().splitlines()
        # Wine may have something to say before the report; the tool passes it through.
        first = next((i for i, line in enumerate(lines) if line.startswith("Runtime error")), None)
        self.assertIsNotNone(first, result.stdout.decode())
        return lines[first:]

    def assert_names(self, line, pattern, function, source_file, source_line=None):
        match = pattern.fullmatch(line)
        self.assertIsNotNone(match, line)
        self.assertEqual(without_parameters(match.group("function")), function, line)
        self.assertEqual(match.group("file"), source_file, line)
        if source_line is not None:
            self.assertEqual(int(match.group("line")), source_line, line)
        return match

    def test_invalid_first_token_is_placed_at_the_first_check_of_the_main_sequence(self):
        lines = self.symbolized(executable, b"abc\r\n", 106)
        header = self.assert_names(lines[0], annotated_header, "main_sequence",
                                   "src/program/main_sequence.cpp")
        self.assertEqual(int(header.group(1)), 106)
        address_line = annotated_address_line.fullmatch(lines[1])
        self.assertIsNotNone(address_line, lines[1])
        self.assertEqual(address_line.group(1), header.group(2))
        self.assertEqual(address_line.group("function", "file", "line"),
                         header.group("function", "file", "line"))
        # The address is the return address of the check; the line must be the check's own,
        # not the statement after it.
        line = int(header.group("line"))
        source = (source_root / "src/program/main_sequence.cpp").read_text().splitlines()
        self.assertEqual(source[line - 1].strip(), "check_io();")
        self.assertIn("read_integer(", source[line - 2])

    def test_fault_and_its_callers_are_named(self):
        if fault_program is None or not fault_program.is_file():
            self.skipTest("no fault program given, or it has not been built")
        lines = self.symbolized(fault_program, b"", 216)
        source = "tests/faults/access_violation.cpp"
        # The faulting instruction itself, then the two calls that led there (the lines of
        # the calls, not of the statements after them).
        self.assert_names(lines[0], annotated_header, "read_unmapped_memory", source, 9)
        self.assert_names(lines[1], annotated_address_line, "read_unmapped_memory", source, 9)
        self.assert_names(lines[2], annotated_address_line, "intermediate_routine", source, 14)
        self.assert_names(lines[3], annotated_address_line, "fault_body", source, 20)

    def assert_refused_in_one_line(self, result, message):
        """Status 1, nothing on standard output, and one line: the tool's name, then a message
        that starts as given."""
        errors = result.stderr.decode()
        self.assertEqual((result.returncode, result.stdout), (1, b""), errors)
        self.assertEqual(len(errors.splitlines()), 1, errors)
        self.assertRegex(errors, r"^[\w.-]+: " + re.escape(message))

    def test_a_copy_without_its_own_debug_file_is_refused(self):
        if b".gnu_debuglink" not in executable.read_bytes():
            self.skipTest("this build keeps its symbols inside the executable")
        _, report = run_product(executable, b"abc\r\n")
        debug = debug_file_of(executable).read_bytes()
        # (what lies beside the copy as its debug file, or None, and what the tool says)
        cases = [
            (None, "the debug file of {alone} is missing: expected {alone}.debug"),
            (b"not the debug file", "the debug file {alone}.debug belongs to another build"),
            (debug[: len(debug) // 2],
             "the debug file {alone}.debug belongs to another build of {alone}, or is damaged"),
        ]
        for debug_bytes, message in cases:
            with self.subTest(debug=len(debug_bytes) if debug_bytes else None), \
                    tempfile.TemporaryDirectory() as directory:
                alone = Path(directory) / executable.name
                shutil.copy(executable, alone)
                if debug_bytes is not None:
                    Path(directory, executable.name + ".debug").write_bytes(debug_bytes)
                self.assert_refused_in_one_line(tool.symbolize(alone, report),
                                                message.format(alone=alone))

    def test_bad_input_is_refused_in_one_line(self):
        _, report = run_product(executable, b"abc\r\n")
        whole = executable.read_bytes()
        # (what is wrong; the bytes of the executable named, or None for none; the report; what
        # the tool says)
        cases = [
            ("no executable", None, report, "cannot read {exe}: No such file or directory"),
            ("a script", b"#!/bin/sh\n", report, "{exe} is neither an ELF nor a PE executable"),
            ("cut short", whole[: len(whole) // 2], report, "{exe} is cut short or damaged ("),
            ("no report", whole, b"0\r\nRuntime error 106 at $0804\r\n",
             "no run-time error report in the input"),
        ]
        # The .gnu_debuglink section, where there is one, with no end to the name it holds: the
        # name, its end, the padding and the checksum overwritten.
        link = (executable.name + ".debug\0").encode()
        link_start, link_size = whole.find(link), (len(link) + 3) // 4 * 4 + 4
        if link_start >= 0:
            unended_link = b"x" * link_size
            cases.append(("debug link damaged",
                          whole[:link_start] + unended_link + whole[link_start + link_size:],
                          report, "{exe} is cut short or damaged ("))
        if is_windows_executable(executable):
            # The optional header's magic, behind the PE signature and the file header, made
            # that of PE32+.
            magic = int.from_bytes(whole[0x3C:0x40], "little") + 4 + 20
            cases.append(("a 64-bit image", whole[:magic] + b"\x0b\x02" + whole[magic + 2:],
                          report, "{exe} is not a 32-bit PE image"))
        for what, program, report_bytes, message in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                copy = Path(directory) / executable.name
                if program is not None:
                    copy.write_bytes(program)
                    debug = debug_file_of(executable)
                    if debug != executable:
                        shutil.copy(debug, Path(directory) / debug.name)
                self.assert_refused_in_one_line(tool.run(["--exe", str(copy)], report_bytes),
                                                message.format(exe=copy))

    def test_a_report_file_that_cannot_be_read_is_refused(self):
        with tempfile.TemporaryDirectory() as directory:
            missing = Path(directory) / "report.txt"
            self.assert_refused_in_one_line(
                tool.run(["--exe", str(executable), str(missing)]),
                f"cannot read the report {missing}: No such file or directory")

    def test_installed_tool_carries_pyelftools_and_its_licence(self):
        if installed_prefix is None:
            self.skipTest("the source tree's symbolizer takes Debian's pyelftools")
        library = installed_prefix / "lib" / "zero"
        result = subprocess.run(
            ["python3", "-c", "from zero_tools import images; import elftools; "
             "print(elftools.__file__)"], capture_output=True, text=True,
            env={**tool.environment, "PYTHONPATH": str(library)}, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(Path(result.stdout.strip()), library / "elftools" / "__init__.py")
        self.assertIn("pyelftools", (library / "pyelftools.copyright").read_text())

    def test_installed_tool_without_its_pyelftools_takes_the_machines_or_says_so(self):
        if installed_prefix is None:
            self.skipTest("the source tree's symbolizer takes Debian's pyelftools")
        with tempfile.TemporaryDirectory() as directory:
            copy = Path(directory) / "zero"
            shutil.copytree(installed_prefix, copy, symlinks=True,
                            ignore=lambda folder, names: ["elftools"]
                            if Path(folder).name == "zero" and Path(folder).parent.name == "lib"
                            else [])
            self.assertFalse((copy / "lib" / "zero" / "elftools").exists())
            command = [*tool.command[:-1], str(copy / "bin" / Path(tool.command[-1]).name)]
            _, report = run_product(executable, b"abc\r\n")
            result = subprocess.run(command, input=report, capture_output=True,
                                    env=tool.environment, timeout=120)
            errors = result.stderr.decode()
            # Either Debian's pyelftools, which the tool also looks for, names the line, or
            # the tool says in one line what it needs.
            if result.returncode == 0:
                self.assertIn("main_sequence", result.stdout.decode())
            else:
                self.assertEqual((result.returncode, len(errors.splitlines())), (2, 1), errors)
                self.assertIn("needs pyelftools", errors)

    def test_version_is_the_projects(self):
        if expected_version is None:
            self.skipTest("no --version given")
        result = tool.run(["--version"])
        self.assertEqual((result.returncode, result.stdout.decode().strip()),
                         (0, f"zero {expected_version}"))


def install(build, prefix):
    """Installs the build into the prefix; returns the symbolizer and the program there."""
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL, timeout=300)
    bin_folder = prefix / "bin"
    if (bin_folder / "zero.exe").is_file():
        return bin_folder / "zero-symbolize.py", bin_folder / "zero.exe"
    return bin_folder / "zero-symbolize", bin_folder / "zero"


def python_alone(folder):
    """A folder that holds python3 and nothing else, for a PATH without binutils."""
    folder.mkdir()
    (folder / "python3").symlink_to(Path(sys.executable).resolve())
    return folder


def main():
    global tool, executable, fault_program, expected_version, installed_prefix
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", type=Path, help="the executable whose report is symbolized")
    parser.add_argument("--installed-from", type=Path,
                        help="a build folder to install and symbolize from there")
    parser.add_argument("--fault-program", type=Path,
                        help="the access_violation fault program of the same target")
    parser.add_argument("--version", help="the project's version, which --version must print")
    arguments, rest = parser.parse_known_args()
    fault_program = arguments.fault_program.resolve() if arguments.fault_program else None
    expected_version = arguments.version
    with tempfile.TemporaryDirectory(prefix="symbolize-test-") as directory:
        if arguments.installed_from:
            if not any((arguments.installed_from / name).is_file()
                       for name in ("zero", "zero.exe")):
                print(f"skipped: {arguments.installed_from} holds no build of zero",
                      file=sys.stderr)
                return SKIPPED
            installed_prefix = Path(directory) / "zero"
            symbolize, executable = install(arguments.installed_from, installed_prefix)
            if symbolize.suffix == ".py":
                # bin/zero-symbolize.cmd runs this with py -3 or python on Windows.
                command = ["python3", str(symbolize)]
            else:
                command = [str(symbolize)]  # by its shebang, #!/usr/bin/env python3
            alone = python_alone(Path(directory) / "python")
            tool = Tool(command, {"PATH": str(alone)}, executable)
            for binutil in ("objdump", "addr2line", "nm", "c++filt", "i686-w64-mingw32-objdump"):
                assert shutil.which(binutil, path=str(alone)) is None
        else:
            if arguments.exe is None:
                parser.error("--exe or --installed-from is required")
            if not arguments.exe.is_file():
                print(f"skipped: {arguments.exe} has not been built", file=sys.stderr)
                return SKIPPED
            executable = arguments.exe.resolve()
        return wine.run_tests([sys.argv[0], *rest], under_wine=is_windows_executable(executable))


if __name__ == "__main__":
    sys.exit(main())
