#!/usr/bin/env python3
"""Runs a Windows test program under Wine, in the project's prefix, and passes on what it
writes and its exit status. Exits with the skip status when the program has not been built
or Wine is missing."""

import subprocess
import sys
from pathlib import Path

from zero_tools import SKIPPED
from zero_tools import wine


def main() -> int:
    program = Path(sys.argv[1])
    if not program.is_file():
        print(f"skipped: {program} is not built (cmake --build --preset windows)")
        return SKIPPED
    if wine.missing():
        print(f"skipped: {wine.missing()}")
        return SKIPPED
    with wine.session() as environment:
        result = subprocess.run(["wine", str(program)], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=280, env=environment)
    sys.stdout.write(result.stdout.decode("latin-1").replace("\r\n", "\n"))
    sys.stdout.write(result.stderr.decode("latin-1"))
    print(f"exit status {result.returncode}")
    return 0 if result.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
