#!/usr/bin/env python3
"""zero.exe's image header holds what a user's Windows relies on.

    windows_image.py --exe build/windows/zero.exe

It imports from KERNEL32.dll alone, and exactly the calls the program makes; it is linked at
its fixed base without relocations, so that a report's addresses are the same on every run;
it runs under data execution prevention and is terminal-server aware; it carries no memory of
its own beyond its code and data; its stack reserve and commit are as the program needs.
Prints each difference and exits with 1; exits with the skip status
(zero_tools.SKIPPED) when the executable is not built.
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

from zero_tools import SKIPPED

IMPORTS = {
    "KERNEL32.dll": {
        "ExitProcess", "GetACP", "GetConsoleCP", "GetConsoleMode",
        "GetConsoleOutputCP", "GetCurrentProcess", "GetLastError", "GetOEMCP", "GetStdHandle",
        "MultiByteToWideChar", "ReadFile", "ReadProcessMemory", "SetUnhandledExceptionFilter",
        "VirtualAlloc", "VirtualFree", "WideCharToMultiByte", "WriteFile",
    },
}
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_LARGE_ADDRESS_AWARE = 0x0020
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000
HEADER_VALUES = {"ImageBase": 0x00400000, "SizeOfStackReserve": 67_107_839,
                 "SizeOfStackCommit": 4_096}
LARGEST_IMAGE = 64 * 1024


def imports(listing: str) -> dict[str, set[str]]:
    found: dict[str, set[str]] = {}
    dll = None
    for line in listing.splitlines():
        named = re.match(r"\s*DLL Name: (\S+)", line)
        if named:
            dll = named.group(1)
            found[dll] = set()
        elif dll is not None:
            entry = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\w+)$", line)
            if entry:
                found[dll].add(entry.group(1))
            elif not line.strip():
                dll = None
    return found


def header(listing: str, name: str) -> int:
    value = re.search(rf"^{name}\s+(?:0x)?([0-9a-fA-F]+)", listing, re.MULTILINE)
    if value is None:
        raise SystemExit(f"objdump shows no {name}")
    return int(value.group(1), 16)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", type=Path, required=True)
    arguments = parser.parse_args()
    if not arguments.exe.is_file():
        print(f"{arguments.exe} is not built: skipped")
        return SKIPPED
    listing = subprocess.run(["i686-w64-mingw32-objdump", "-p", str(arguments.exe)],
                             capture_output=True, text=True, check=True).stdout
    problems = []
    found = imports(listing)
    for dll in sorted(found.keys() | IMPORTS.keys()):
        extra = found.get(dll, set()) - IMPORTS.get(dll, set())
        missing = IMPORTS.get(dll, set()) - found.get(dll, set())
        if extra:
            problems.append(f"{dll}: imports {', '.join(sorted(extra))}, which it should not")
        if missing:
            problems.append(f"{dll}: no longer imports {', '.join(sorted(missing))}; "
                            "update the list here")
    characteristics = header(listing, "Characteristics")
    if not characteristics & IMAGE_FILE_RELOCS_STRIPPED:
        problems.append("the image keeps relocations: its base could move")
    if not characteristics & IMAGE_FILE_LARGE_ADDRESS_AWARE:
        problems.append("the image is not large-address aware: a 32-bit process gets 2 GiB of "
                        "address space, not 4, and a long line runs out of memory early")
    dll_characteristics = header(listing, "DllCharacteristics")
    for flag, name in ((IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT"),
                       (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, "TERMINAL_SERVER_AWARE")):
        if not dll_characteristics & flag:
            problems.append(f"DllCharacteristics {dll_characteristics:#06x} lacks {name}")
    for name, expected in HEADER_VALUES.items():
        if header(listing, name) != expected:
            problems.append(f"{name} is {header(listing, name):#x}, expected {expected:#x}")
    if header(listing, "SizeOfImage") > LARGEST_IMAGE:
        problems.append(f"SizeOfImage {header(listing, 'SizeOfImage'):#x} is over "
                        f"{LARGEST_IMAGE:#x}: the image carries memory it should reserve at "
                        "run time")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
