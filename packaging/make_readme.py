#!/usr/bin/env python3
"""Writes the README of a downloadable archive from packaging/README.user.md.in: fills in the
version and the target's names, keeps the blocks of the target (a line "@windows@" or
"@linux@" starts a block for that target, "@both@" returns to text for both), and writes the
faults' rows of the exit-status table from the fault filter's table.
"""

import argparse
import re
import sys
from pathlib import Path

TARGETS = ("windows", "linux")


def fault_table():
    """The fault filter's table as (exception, run-time error, reset, meaning) rows.

    PROVISIONAL: the one place of the README that repeats the filter's table
    (src/faults/fault_codes.h), until the table is a data file of its own that the code is
    built from; this function then reads that file instead, and nothing else changes.
    """
    return [
        ("STATUS_ACCESS_VIOLATION", 216, True, "access violation: an access to memory that is not there or not allowed"),
        ("STATUS_ILLEGAL_INSTRUCTION", 216, True, "an instruction the processor does not know"),
        ("STATUS_ARRAY_BOUNDS_EXCEEDED", 201, False, "an index out of its bounds"),
        ("STATUS_FLOAT_DENORMAL_OPERAND", 206, True, "a floating-point operand too small to be normal"),
        ("STATUS_FLOAT_DIVIDE_BY_ZERO", 200, True, "a floating-point division by zero"),
        ("STATUS_FLOAT_INEXACT_RESULT", 207, True, "a floating-point result that is not exact"),
        ("STATUS_FLOAT_INVALID_OPERATION", 207, True, "an invalid floating-point operation"),
        ("STATUS_FLOAT_OVERFLOW", 205, True, "a floating-point overflow"),
        ("STATUS_FLOAT_STACK_CHECK", 207, True, "the floating-point register stack over- or underflowed"),
        ("STATUS_FLOAT_UNDERFLOW", 206, True, "a floating-point underflow"),
        ("STATUS_INTEGER_DIVIDE_BY_ZERO", 200, True, "an integer division by zero"),
        ("STATUS_INTEGER_OVERFLOW", 215, False, "an integer overflow"),
        ("STATUS_PRIVILEGED_INSTRUCTION", 218, False, "an instruction that only the system may execute"),
        ("STATUS_STACK_OVERFLOW", 202, False, "the stack is full: calls nested too deeply"),
        ("STATUS_CONTROL_C_EXIT", 217, True, "the exception code of an end by Ctrl-C, when it reaches the program as an exception"),
        ("any other exception of error severity", 217, True, "another fault of error severity"),
        ("any other exception", 255, True, "another exception"),
    ]


def fault_rows(table):
    """The table's rows in the README, by run-time error and then in the table's order."""
    ordered = sorted(enumerate(table), key=lambda row: (row[1][1], row[0]))
    lines = []
    for _, (exception, code, _reset, meaning) in ordered:
        shown = f"`{exception}`" if re.fullmatch(r"[A-Z0-9_]+", exception) else exception
        lines.append(f"| {code} | {shown} | {meaning} |")
    return "\n".join(lines)


def select_target(text, target):
    """The template's lines for one target."""
    kept = []
    current = "both"
    for line in text.splitlines(keepends=True):
        marker = line.strip()
        if marker in ("@both@",) + tuple(f"@{t}@" for t in TARGETS):
            current = marker.strip("@")
            continue
        if current in ("both", target):
            kept.append(line)
    return "".join(kept)


def render(template, target, values):
    text = select_target(template, target)
    for name, value in values.items():
        text = text.replace(f"@{name}@", value)
    left = sorted(set(re.findall(r"@[A-Z_]+@", text)))
    if left:
        raise SystemExit(f"make_readme: the template names {', '.join(left)}, which has no value")
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--template", type=Path, required=True)
    parser.add_argument("--target", choices=TARGETS, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--readme-name", required=True, help="the README's name in the archive")
    parser.add_argument("--output", type=Path, required=True)
    arguments = parser.parse_args()

    values = {
        "VERSION": arguments.version,
        "PROGRAM": "zero.exe" if arguments.target == "windows" else "zero",
        "README": arguments.readme_name,
        "FAULT_ROWS": fault_rows(fault_table()),
    }
    text = render(arguments.template.read_text(), arguments.target, values)
    arguments.output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
