#!/usr/bin/env python3
"""The portable layers take nothing from outside but the platform and the block moves.

    runtime_imports.py --target linux|windows --build DIR

Every symbol that the build's runtime library (libzero_runtime.a) uses and does not define
must come from the platform: its library (libzero_platform.a), and on Windows the KERNEL32
imports it declares. The only exceptions are memcpy, memmove and memset, which the platform
defines itself (src/platform/common; on Linux in the entry object that only the port's own
executables take, since a program on the C library has its own), the symbols that the
linker makes, and the module table, which the executable's own top defines. The runtime holds
no program: no member defines the main sequence or the process entry. Prints each break of
either rule and exits with 1; exits with the skip status (zero_tools.SKIPPED) when the build
has not made the libraries.
"""

import argparse
import re
import subprocess
import sys
from pathlib import Path

from zero_tools import SKIPPED

BLOCK_MOVES = {"memcpy", "memmove", "memset"}
# Made by the linker, or by the compiler for position-independent code.
LINKER_MADE = {"_GLOBAL_OFFSET_TABLE_"}
# Defined by the top of each executable: the product's program, a fault program.
FROM_THE_TOP = {"module_table"}
# What only the top defines.
PROGRAM_ONLY = {"main_sequence", "process_entry"}


def symbols(nm: str, library: Path, defined: bool) -> set[str]:
    option = "--defined-only" if defined else "--undefined-only"
    listing = subprocess.run([nm, option, str(library)], capture_output=True, text=True,
                             check=True).stdout
    # "address type name" for a defined symbol, "U name" for a used one; "member.o:" headers.
    return {line.split()[-1] for line in listing.splitlines()
            if len(line.split()) >= 2 and not line.endswith(":")}


def function_name(symbol: str) -> str:
    """The name of a function of no arguments in the global namespace, as C++ mangles it:
    _Z13main_sequencev is main_sequence. Any other symbol stands for itself."""
    match = re.fullmatch(r"_Z(\d+)(\w+)v", symbol)
    if match and len(match[2]) == int(match[1]):
        return match[2]
    return symbol


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", choices=["linux", "windows"], required=True)
    parser.add_argument("--build", type=Path, required=True)
    arguments = parser.parse_args()
    runtime = arguments.build / "libzero_runtime.a"
    providers = [arguments.build / "libzero_platform.a"]
    nm = "nm"
    if arguments.target == "windows":
        nm = "i686-w64-mingw32-nm"
        kernel32 = subprocess.run(["i686-w64-mingw32-gcc", "-print-file-name=libkernel32.a"],
                                  capture_output=True, text=True).stdout.strip()
        providers.append(Path(kernel32))
    for library in (runtime, *providers):
        if not library.is_file():
            print(f"skipped: {library} has not been built")
            return SKIPPED

    used = symbols(nm, runtime, defined=False)
    defined = symbols(nm, runtime, defined=True)
    for library in providers:
        defined |= symbols(nm, library, defined=True)
    # A COFF name carries a leading underscore.
    plain = (lambda name: name.removeprefix("_")) if arguments.target == "windows" else str
    foreign = sorted(name for name in used - defined
                     if plain(name) not in BLOCK_MOVES | FROM_THE_TOP
                     and name not in LINKER_MADE
                     and not name.startswith("__x86.get_pc_thunk."))
    for name in foreign:
        print(f"{runtime} uses {name}, which the platform does not provide")
    program = sorted(name for name in symbols(nm, runtime, defined=True)
                     if function_name(plain(name)) in PROGRAM_ONLY)
    for name in program:
        print(f"{runtime} defines {name}, which belongs to the program on top of it")
    if foreign or program:
        return 1
    print(f"{runtime} uses nothing but the platform and {', '.join(sorted(BLOCK_MOVES))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
