#!/usr/bin/env python3
"""tools/check_layers against small trees, each with one include added to a tree that holds
one header per layer, and against the real src/."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
check_layers = source_root / "tools" / "check_layers"

# One header in every layer folder, so that each case can include any of them.
HEADERS = ["platform/platform.h", "platform/linux/handles.h", "platform/windows/thread.h",
           "platform/common/block.h",
           "core/raise.h", "streams/text_stream.h", "faults/fault_filter.h",
           "frame/termination.h", "program/main_sequence.h",
           # A table that the build turns into the header faults/fault_codes.h.
           "faults/fault_codes.tsv"]

# (file added, the include on its third line, what the check says, or None when it holds)
CASES = [
    ("program/a.cpp", '#include "streams/text_stream.h"', None),
    ("program/a.cpp", '#include "faults/fault_filter.h"', None),
    ("program/a.cpp", '#include "frame/termination.h"', None),
    ("frame/a.cpp", '#include "streams/text_stream.h"', None),
    ("frame/a.cpp", '#include "program/main_sequence.h"',
     'frame may not include "program/main_sequence.h" of program'),
    ("faults/a.cpp", '#include "core/raise.h"', None),
    ("core/a.cpp", '#include "platform/platform.h"', None),
    ("core/a.cpp", "#include <cstdint>", None),
    ("platform/linux/a.cpp", "#include <asm/unistd.h>", None),
    ("platform/linux/a.cpp", "#include <linux/mman.h>", None),
    ("platform/linux/a.cpp", "#include <cstdint>", None),
    ("platform/windows/a.cpp", "#include <windows.h>", None),
    ("platform/linux/a.cpp", "#include <unistd.h>", "<unistd.h> is neither a header of the kernel"),
    ("platform/linux/a.cpp", "#include <cstring>", "<cstring> is neither a header of the kernel"),
    ("platform/common/a.cpp", "#include <cstdint>", None),
    ("platform/common/a.cpp", "#include <asm/unistd.h>", "is not one of the compiler's own"),
    ("platform/common/a.cpp", '#include "platform/linux/handles.h"',
     'platform/common may not include "platform/linux/handles.h" of platform/linux'),
    ("platform/linux/a.cpp", '#include "handles.h"', None),
    ("core/a.cpp", '#include "frame/termination.h"',
     'core may not include "frame/termination.h" of frame; core may include core, '
     "platform"),
    ("streams/a.cpp", '  #  include "faults/fault_filter.h"',
     'streams may not include "faults/fault_filter.h" of faults'),
    ("faults/a.h", '#include "streams/text_stream.h"',
     'faults may not include "streams/text_stream.h" of streams'),
    ("platform/platform.h", '#include "core/raise.h"', "platform may not include"),
    ("platform/linux/a.cpp", '#include "platform/windows/thread.h"',
     'platform/linux may not include "platform/windows/thread.h" of platform/windows'),
    ("streams/a.cpp", "#include <unistd.h>", "<unistd.h> is not one of the compiler's own"),
    ("core/a.cpp", "#include <pthread.h>", "<pthread.h> is not one of the compiler's own"),
    ("program/a.cpp", "#include <cstdio>", "<cstdio> is not one of the compiler's own"),
    ("platform/platform.h", "#include <windows.h>", "<windows.h> is not one of the compiler's"),
    ("core/a.cpp", '#include "missing.h"', '"missing.h" names no file under src/'),
    ("program/a.cpp", '#include "faults/fault_codes.h"', None),
    ("core/a.cpp", '#include "faults/fault_codes.h"',
     'core may not include "faults/fault_codes.h" of faults'),
    ("tools/a.cpp", "#include <cstdint>", "lies in no layer folder"),
]


def run_check(src: Path):
    return subprocess.run([sys.executable, str(check_layers), "--src", str(src)],
                          capture_output=True, text=True, timeout=60)


class CheckLayersTest(unittest.TestCase):
    def test_each_include_against_the_rules(self):
        for added, include, message in CASES:
            with self.subTest(file=added, include=include), \
                    tempfile.TemporaryDirectory() as directory:
                src = Path(directory) / "src"
                for header in HEADERS:
                    (src / header).parent.mkdir(parents=True, exist_ok=True)
                    (src / header).write_text("#pragma once\n")
                path = src / added
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(f"// a file\n\n{include}\nint x;\n")
                result = run_check(src)
                if message is None:
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                else:
                    self.assertEqual(result.returncode, 1)
                    line = 1 if "no layer" in message else 3
                    self.assertIn(f"src/{added}:{line}: ", result.stderr)
                    self.assertIn(message, result.stderr)

    def test_the_tree_holds(self):
        result = run_check(source_root / "src")
        self.assertEqual((result.returncode, result.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
