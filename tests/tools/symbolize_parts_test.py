#!/usr/bin/env python3
"""The symbolizer's decisions that need no executable: whether a call instruction ends at an
address, and how a source path from the debug information is shown."""

import unittest

from zero_tools.debug_info import shown_path
from symbolize_tool import load_symbolize


CODE_START, CODE_END = 0x401000, 0x404000
END = 0x402010  # the address whose preceding bytes are checked

# (the bytes in front of END, whether a call ends at END)
CALL_CASES = [
    # call rel32 to 0x401000, inside the code
    (bytes([0x90, 0x90, 0xE8]) + (0x401000 - END).to_bytes(4, "little", signed=True), True),
    # the same bytes, with a target outside the code: data that only looks like a call
    (bytes([0x90, 0x90, 0xE8]) + (0x500000 - END).to_bytes(4, "little", signed=True), False),
    (bytes([0x90] * 5 + [0xFF, 0xD0]), True),                           # call *%eax
    (bytes([0x90, 0xFF, 0x15, 0x00, 0x90, 0x40, 0x00]), True),          # call *0x409000
    (bytes([0x90] * 4 + [0xFF, 0x55, 0x08]), True),                     # call *8(%ebp)
    # Every form of a SIB byte: the base field alone says whether a displacement follows it
    # without a base (base 5 under mod 0), and only mod says how long the displacement is.
    (bytes([0x90] * 4 + [0xFF, 0x14, 0x88]), True),                     # call *(%eax,%ecx,4)
    (bytes([0x90] * 4 + [0xFF, 0x14, 0x2B]), True),                     # call *(%ebx,%ebp,1)
    (bytes([0xFF, 0x14, 0x85, 0x00, 0x50, 0x40, 0x00]), True),          # call *0x405000(,%eax,4)
    (bytes([0xFF, 0x14, 0x25, 0x00, 0x90, 0x40, 0x00]), True),          # call *0x409000, by SIB
    (bytes([0x90] * 3 + [0xFF, 0x54, 0x85, 0x08]), True),               # call *8(%ebp,%eax,4)
    (bytes([0xFF, 0x94, 0x85, 0x00, 0x01, 0x00, 0x00]), True),          # call *0x100(%ebp,%eax,4)
    (bytes([0x90] * 4 + [0xFF, 0x14, 0x24]), True),                     # call *(%esp)
    (bytes([0x90] * 3 + [0xFF, 0x54, 0x24, 0x04]), True),               # call *4(%esp)
    (bytes([0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00]), True),          # call *0x100(%esp)
    (bytes([0x90] * 3 + [0xFF, 0x94, 0x24, 0x10]), False),              # a disp32 cut short
    (bytes([0x90] * 5 + [0xFF, 0x14]), False),                          # the SIB byte missing
    (bytes([0x90] * 5 + [0xFF, 0xE0]), False),                          # jmp *%eax
    (bytes([0x90] * 4 + [0x89, 0x45, 0x08]), False),                    # mov %eax, 8(%ebp)
    (bytes([0x90] * 7), False),
]


class CallInstructionTest(unittest.TestCase):
    def test_a_call_that_ends_at_the_address(self):
        call_ends_at = load_symbolize().call_ends_at
        for code, expected in CALL_CASES:
            with self.subTest(code=code.hex(" ")):
                self.assertEqual(
                    call_ends_at(code, END - len(code), END,
                                 lambda address: CODE_START <= address < CODE_END), expected)


class SourcePathTest(unittest.TestCase):
    def test_paths_as_shown(self):
        cases = [
            # (path in the debug information, compilation folder, source tree, shown)
            ("src/core/memory.cpp", "build/linux", "/home/me/zero", "src/core/memory.cpp"),
            ("./src/core/memory.cpp", ".", "/home/me/zero", "src/core/memory.cpp"),
            ("/home/me/zero/src/core/memory.cpp", "/home/me/zero/build/linux", "/home/me/zero",
             "src/core/memory.cpp"),
            ("/b/linux/generated/faults/fault_codes.h", "/b/linux", "/home/me/zero",
             "generated/faults/fault_codes.h"),
            ("/usr/include/c++/12/bit", "/b/linux", "/home/me/zero", "/usr/include/c++/12/bit"),
        ]
        for path, comp_dir, root, expected in cases:
            with self.subTest(path=path):
                self.assertEqual(shown_path(path, comp_dir, [root]), expected)


if __name__ == "__main__":
    unittest.main()
