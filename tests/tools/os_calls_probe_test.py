#!/usr/bin/env python3
"""The bench's OS-call probe makes the system calls that the port makes on the typical input,
one for one and with the same arguments, so that what it costs is what the port's own calls
cost. The probe is built as bench/run builds it; both run under strace with the bench's
environment, and the addresses, which differ between the two images, are left out."""

import argparse
import importlib.util
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import zero_tools

BENCH = Path(__file__).resolve().parents[2] / "bench"
module_spec = importlib.util.spec_from_file_location("bench_measure", BENCH / "measure.py")
measure = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(measure)

ADDRESS = re.compile(r"0x[0-9a-f]+")


def calls_of(argv):
    """The system calls of a run on the typical input after its execve, addresses masked."""
    run = subprocess.run([shutil.which("strace"), *argv], input=measure.TYPICAL_INPUT,
                         capture_output=True, env=measure.SUBJECT_ENVIRONMENT, check=True)
    lines = run.stderr.decode().splitlines()
    calls = [line for line in lines if not line.startswith(("execve(", "[ Process", "+++"))]
    return [ADDRESS.sub("ADDRESS", re.sub(r"\s+= ", " = ", line)) for line in calls]


class OsCallsProbeTest(unittest.TestCase):
    zero = None

    def test_the_probe_makes_the_ports_calls(self):
        name, source, compiler, flags, libraries = next(
            program for program in measure.PROGRAMS if program[0] == "os-calls-floor")
        with tempfile.TemporaryDirectory() as folder:
            probe = str(Path(folder) / name)
            subprocess.run([compiler, *flags, "-Werror", "-o", probe, str(BENCH / source),
                            *libraries], check=True)
            self.assertEqual(calls_of([probe]), calls_of([self.zero]))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--zero", required=True)
    options, rest = parser.parse_known_args()
    if shutil.which("strace") is None:
        print("skipped: strace is missing (scripts/setup installs it)")
        raise SystemExit(zero_tools.SKIPPED)
    OsCallsProbeTest.zero = options.zero
    unittest.main(argv=[sys.argv[0], *rest])
