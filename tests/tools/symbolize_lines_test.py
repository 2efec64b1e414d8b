#!/usr/bin/env python3
"""The symbolizer against a program of its own, symbolize_fixture.cpp, that is read and never
run: each place that the fixture marks with a symbol comes back with the names and lines that
its source gives; the same program with its debugging information damaged is refused in one
line.

    symbolize_lines_test.py --fixture PATH [unittest options]
"""

import argparse
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
from zero_tools import elftools_path  # noqa: E402,F401  (before pyelftools)
from elftools.elf.elffile import ELFFile  # noqa: E402

SYMBOLIZE = source_root / "tools" / "symbolize"
SOURCE = "tests/tools/symbolize_fixture.cpp"
# Where the lines of an inlining chain after its first start: under the first annotation of an
# address line.
INDENT = " " * 13
fixture = None


def symbols(path):
    with open(path, "rb") as file:
        table = ELFFile(file).get_section_by_name(".symtab")
        return {symbol.name: symbol["st_value"] for symbol in table.iter_symbols()}


def section_offsets(path):
    """The file offset and size of each section, by name, and where the name itself is kept."""
    with open(path, "rb") as file:
        elf = ELFFile(file)
        names = elf.get_section(elf["e_shstrndx"])["sh_offset"]
        return {section.name: (section["sh_offset"], section["sh_size"],
                               names + section["sh_name"])
                for section in elf.iter_sections()}


def symbolize(executable, report):
    return subprocess.run([sys.executable, str(SYMBOLIZE), "--exe", str(executable)],
                          input=report.encode(), capture_output=True, timeout=60)


class PlacesTest(unittest.TestCase):
    def test_each_place_is_named_as_its_source_says(self):
        addresses = symbols(fixture)
        # (the symbol and the offset from it, the names of the address: innermost first)
        cases = [
            # The first byte of a routine is that routine's, at the brace that opens it.
            ("_Z13outer_routinei", 0, [f"outer_routine(int) at {SOURCE}:23"]),
            # A routine that the debugging information leaves out is named by its symbol.
            ("routine_without_lines", 0, ["routine_without_lines+0x0"]),
            ("routine_without_lines", 1, ["routine_without_lines+0x1"]),
            # Every routine of an inlining chain, each at the line where it stands there.
            ("inlined_point", 0, [f"innermost_routine(int) at {SOURCE}:11",
                                  f"inlined into middle_routine(int) at {SOURCE}:18",
                                  f"inlined into outer_routine(int) at {SOURCE}:24"]),
        ]
        for symbol, offset, names in cases:
            with self.subTest(symbol=symbol, offset=offset):
                address = f"{addresses[symbol] + offset:08X}"
                # A fault's report: its address is the instruction itself.
                result = symbolize(fixture, f"Runtime error 216 at ${address}\r\n"
                                            f"  ${address}\r\n\r\n")
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                expected = [f"Runtime error 216 at ${address}  {names[0]}",
                            *(INDENT + name for name in names[1:]),
                            f"  ${address}  {names[0]}",
                            *(INDENT + name for name in names[1:]), ""]
                self.assertEqual(result.stdout.decode().split("\n"), [*expected, ""])


class DamagedDebugInformationTest(unittest.TestCase):
    def test_damaged_debug_information_is_refused_in_one_line(self):
        sections = section_offsets(fixture)
        info_offset, info_size, _ = sections[".debug_info"]
        _, _, line_name = sections[".debug_line"]
        # (what is damaged, the offset and the bytes written there)
        cases = [
            # The entries of the first unit, behind its header, name abbreviations that the
            # file does not hold.
            ("entries", info_offset + 12, b"\xFF" * (info_size - 12)),
            # The line table's section renamed: the units name a line table that is not there.
            ("line table missing", line_name, b".debug_lin_"),
        ]
        address = f"{symbols(fixture)['inlined_point']:08X}"
        report = f"Runtime error 216 at ${address}\r\n  ${address}\r\n\r\n"
        for what, offset, damage in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as directory:
                copy = Path(directory) / fixture.name
                shutil.copy(fixture, copy)
                with open(copy, "r+b") as file:
                    file.seek(offset)
                    file.write(damage)
                result = symbolize(copy, report)
                errors = result.stderr.decode()
                self.assertEqual((result.returncode, result.stdout), (1, b""), errors)
                self.assertEqual(len(errors.splitlines()), 1, errors)
                self.assertIn(f"symbolize: {copy} is cut short or damaged (", errors)


def main():
    global fixture
    parser = argparse.ArgumentParser()
    parser.add_argument("--fixture", type=Path, required=True,
                        help="the built symbolize_fixture program")
    arguments, rest = parser.parse_known_args()
    fixture = arguments.fixture.resolve()
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
