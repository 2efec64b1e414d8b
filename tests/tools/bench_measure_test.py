#!/usr/bin/env python3
"""The decisions of bench/measure.py that need no run: the interval of a median ratio, the
verdict of a target on its printed figure and interval, and which calls of a relay trace are
the program's own."""

import importlib.util
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "bench" / "measure.py"
module_spec = importlib.util.spec_from_file_location("bench_measure", SCRIPT)
measure = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(measure)


def timed(times):
    return measure.Subject("s", "s", [], "", list(times))


class MedianIntervalTest(unittest.TestCase):
    def test_interval_is_the_order_statistics_around_the_median(self):
        # 11 rounds whose ratios are 1.00, 1.01, ..., 1.10 in a shuffled order: the median is the
        # 6th, the interval the 2nd and the 10th (ranks 5.5 - 3.25 and 6.5 + 3.25, rounded).
        ratios = [1.04, 1.10, 1.00, 1.07, 1.02, 1.09, 1.05, 1.01, 1.08, 1.03, 1.06]
        ratio = measure.Ratio.of(timed(r * 1000 for r in ratios), timed([1000] * 11))
        self.assertAlmostEqual(ratio.median, 1.05)
        self.assertAlmostEqual(ratio.low, 1.01)
        self.assertAlmostEqual(ratio.high, 1.09)

    def test_few_rounds_span_all_of_them(self):
        ratio = measure.Ratio.of(timed([900, 1200, 1000]), timed([1000, 1000, 1000]))
        self.assertEqual((ratio.text(), ratio.interval()), ("1.00", ("0.90", "1.20")))


class VerdictTest(unittest.TestCase):
    # (figure as printed, its interval, the line, the verdict)
    CASES = [
        ("1.05", ("1.02", "1.11"), 1.0, "no"),
        ("1.00", ("0.97", "1.06"), 1.0, "yes, within noise"),
        ("1.02", ("0.99", "1.04"), 1.0, "no, within noise"),
        ("0.95", ("0.93", "1.00"), 1.0, "yes"),   # the interval ends on the line, not past it
        ("1.01", ("1.00", "1.02"), 1.0, "no, within noise"),
        ("17", None, 12, "no"),
        ("3,800", None, 3800, "yes"),
        ("3,801", None, 3800, "no"),
    ]

    def test_each_verdict_is_read_from_the_printed_figures(self):
        for measured, interval, limit, expected in self.CASES:
            with self.subTest(measured=measured, interval=interval, limit=limit):
                verdict = measure.at_most("target", measured, limit, interval)
                self.assertEqual(measure.verdict_text(verdict), expected)

    def test_a_count_is_met_only_when_equal(self):
        self.assertTrue(measure.exactly("reads", "262,145", "262,145").met)
        self.assertFalse(measure.exactly("reads", "262,146", "262,145").met)


class RelayCallsTest(unittest.TestCase):
    # zero.exe at 0x400000 to 0x40B000, its entry at 0x403F20; thread 0138 is cmd's.
    LAYOUT = (0x400000, 0x40B000, 0x403F20)
    TRACE = """\
0138:Starting thread proc 00402100 (arg=003F1000)
0138:Call KERNEL32.VirtualAlloc(00000000,00010000,00001000,00000004) ret=00401f13
0140:Starting thread proc 00403F20 (arg=003F1000)
0140:Call KERNEL32.VirtualAlloc(00000000,c0000000,00002000,00000001) ret=00401f13
0140:Call ntdll.NtAllocateVirtualMemory(ffffffff,0440fdbc,00000000,0440fdb8,00002000,00000001) ret=7b03f455
0140:Ret  KERNEL32.VirtualAlloc() retval=00000000 ret=00401f13
0140:Call KERNEL32.MultiByteToWideChar(000001b5,00000001,0440fce2 "\\x80A",00000002,00000000,00000000) ret=004039a4
0140:Call KERNEL32.VirtualFree(8bc20000,00000000,00008000) ret=0040b000
0140:Call KERNEL32.VirtualFree(8bc20000,00000000,00008000) ret=0040affc
"""

    def test_only_the_programs_own_calls_count(self):
        calls = measure.calls_of_program(self.TRACE, self.LAYOUT, "the fixture")
        # cmd's call, Wine's call inside its DLLs, a return and a caller just past the image
        # are left out.
        self.assertEqual(dict(calls), {"VirtualAlloc": 1, "MultiByteToWideChar": 1,
                                       "VirtualFree": 1})

    def test_a_trace_without_the_programs_thread_is_refused(self):
        with self.assertRaises(SystemExit):
            measure.calls_of_program(self.TRACE.replace("00403F20", "00403F24"), self.LAYOUT,
                                     "the fixture")


if __name__ == "__main__":
    unittest.main()
