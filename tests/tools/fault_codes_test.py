#!/usr/bin/env python3
"""The fault codes table, src/faults/fault_codes.tsv, as its two readers take it: the codes
that the symbolizer places at the faulting instruction, the header that the generator makes
for the fault filter, and the rows that both refuse."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from zero_tools import fault_codes
from symbolize_tool import load_symbolize

source_root = Path(__file__).resolve().parents[2]

generator = source_root / "tools" / "generate_fault_codes"

FALLBACK_ROWS = ("error_severity\t217\tyes\tan exception of error severity\n"
                 "other_exception\t255\tyes\tany other exception\n")


class FaultCodesTest(unittest.TestCase):
    def test_the_symbolizer_places_these_codes_at_the_faulting_instruction(self):
        # Every run-time error a processor fault becomes, the 255 of exceptions that are no
        # errors among them, but 217, which a failed unwinding also gives at a call.
        self.assertEqual(load_symbolize().read_fault_codes(),
                         {200, 201, 202, 205, 206, 207, 215, 216, 218, 255})

    def test_every_code_has_a_meaning(self):
        table = fault_codes.read(source_root / "src/faults/fault_codes.tsv")
        rows = [*table.rows, *table.fallbacks.values()]
        self.assertEqual(table.codes, {200, 201, 202, 205, 206, 207, 215, 216, 217, 218, 255})
        for row in rows:
            with self.subTest(row=row.exception):
                self.assertGreater(len(row.meaning.split()), 2)

    def test_the_generated_header_holds_each_row_and_both_fallbacks(self):
        table = ("# a comment\n\nSTATUS_ACCESS_VIOLATION\t216\tyes\tmemory\n"
                 "STATUS_STACK_OVERFLOW\t202\tno\tthe stack\n"
                 "error_severity\t217\tyes\tan error\nother_exception\t255\tno\tanything else\n")
        with tempfile.TemporaryDirectory() as directory:
            source = Path(directory) / "fault_codes.tsv"
            source.write_text(table)
            header = Path(directory) / "faults" / "fault_codes.h"
            subprocess.run([sys.executable, str(generator), str(source), str(header)],
                           check=True, timeout=60)
            text = header.read_text()
        self.assertIn("constexpr ExceptionMapping exception_mappings[] = {\n"
                      "    {STATUS_ACCESS_VIOLATION, {216, true}},\n"
                      "    {STATUS_STACK_OVERFLOW, {202, false}},\n"
                      "};\n", text)
        self.assertIn("constexpr FaultMapping error_severity_mapping = {217, true};\n", text)
        self.assertIn("constexpr FaultMapping other_exception_mapping = {255, false};\n", text)

    def test_a_row_that_cannot_be_read_is_refused(self):
        cases = [
            ("STATUS_STACK_OVERFLOW 202 no the stack\n", 1, "four fields"),
            ("STATUS_STACK_OVERFLOW\t202\tno\n", 1, "four fields"),
            ("STATUS_STACK_OVERFLOW\t2O2\tno\tthe stack\n", 1, "not 1 to 255"),
            ("STATUS_STACK_OVERFLOW\t256\tno\tthe stack\n", 1, "not 1 to 255"),
            ("STATUS_STACK_OVERFLOW\t202\tfalse\tthe stack\n", 1, "yes or no"),
            ("STATUS_STACK_OVERFLOW\t202\tno\ta\nSTATUS_STACK_OVERFLOW\t202\tno\tb\n", 2,
             "a second row STATUS_STACK_OVERFLOW"),
            ("0xC00000FD\t202\tno\tthe stack\n", 1, "neither a STATUS_ name"),
        ]
        for rows, line, message in cases:
            with self.subTest(rows=rows):
                with self.assertRaises(fault_codes.TableError) as raised:
                    fault_codes.parse(rows + FALLBACK_ROWS, "t.tsv")
                self.assertIn(f"t.tsv:{line}:", str(raised.exception))
                self.assertIn(message, str(raised.exception))
        with self.assertRaisesRegex(fault_codes.TableError, "no row other_exception"):
            fault_codes.parse("error_severity\t217\tyes\tan error\n", "t.tsv")

    def test_a_broken_table_stops_the_generator(self):
        with tempfile.TemporaryDirectory() as directory:
            source = Path(directory) / "fault_codes.tsv"
            source.write_text("STATUS_STACK_OVERFLOW\t202\tmaybe\tthe stack\n" + FALLBACK_ROWS)
            header = Path(directory) / "fault_codes.h"
            result = subprocess.run([sys.executable, str(generator), str(source), str(header)],
                                    capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("the reset of STATUS_STACK_OVERFLOW is 'maybe'", result.stderr)
        self.assertFalse(header.exists())


if __name__ == "__main__":
    unittest.main()
