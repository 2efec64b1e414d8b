#!/usr/bin/env python3
"""What the Linux port promises: a static executable at a fixed address that brings no C
library and sets none of a C library's thread state up.

    linux_image.py --exe build/linux/zero

The executable's ELF header must name no program interpreter and no position-independent
type; its debug file (beside it, EXE.debug) must define none of a C library's start-up,
conversion, allocation or formatting routines; and strace of a typical run (skipped without
strace) must show neither set_thread_area nor set_tid_address. Prints each broken promise and
exits with 1.
"""

import argparse
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

ET_EXEC = 2
EM_386 = 3
PT_INTERP = 3
# Routines a C library would bring: the start-up, iconv and the locale, the allocator and the
# formatting that a single snprintf pulls in.
C_LIBRARY_ROUTINES = {"__libc_start_main", "iconv", "iconv_open", "setlocale", "nl_langinfo",
                      "malloc", "free", "printf", "snprintf", "vfprintf", "getenv"}
THREAD_STATE_CALLS = ("set_thread_area", "set_tid_address")


def header_problems(image: bytes) -> list[str]:
    if image[:4] != b"\x7fELF" or image[4] != 1:
        return ["not a 32-bit ELF file"]
    e_type, e_machine = struct.unpack_from("<HH", image, 16)
    e_phoff, = struct.unpack_from("<I", image, 28)
    e_phentsize, e_phnum = struct.unpack_from("<HH", image, 42)
    problems = []
    if e_machine != EM_386:
        problems.append(f"machine {e_machine}, not i386")
    if e_type != ET_EXEC:
        problems.append(f"ELF type {e_type}: not an executable at a fixed address")
    for index in range(e_phnum):
        p_type, = struct.unpack_from("<I", image, e_phoff + index * e_phentsize)
        if p_type == PT_INTERP:
            problems.append("it names a program interpreter: not static")
    return problems


def symbol_problems(debug_file: Path) -> list[str]:
    listing = subprocess.run(["nm", str(debug_file)], capture_output=True, text=True,
                             check=True).stdout
    names = {line.split()[-1] for line in listing.splitlines() if line.split()}
    return [f"{debug_file.name} has {name}" for name in sorted(names & C_LIBRARY_ROUTINES)]


def system_call_problems(exe: Path) -> list[str]:
    if not shutil.which("strace"):
        print("strace is not installed: the system calls are not checked")
        return []
    with tempfile.TemporaryDirectory(prefix="zero-image-") as scratch:
        log = Path(scratch, "trace")
        process = subprocess.run(["strace", "-qq", "-o", str(log), "--", str(exe)],
                                 input=b"12\r\nhello\r\n", capture_output=True, timeout=60)
        calls = [line.split("(")[0] for line in log.read_text().splitlines()]
    problems = [] if process.returncode == 0 else [f"exit status {process.returncode}"]
    problems += [f"a typical run calls {name}" for name in THREAD_STATE_CALLS if name in calls]
    print("system calls of a typical run:", " ".join(calls))
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=Path, required=True)
    arguments = parser.parse_args()
    problems = header_problems(arguments.exe.read_bytes())
    problems += symbol_problems(arguments.exe.with_name(arguments.exe.name + ".debug"))
    problems += system_call_problems(arguments.exe)
    for problem in problems:
        print("FAILED:", problem)
    if not problems:
        print(f"{arguments.exe}: static, at a fixed address, no C library")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
