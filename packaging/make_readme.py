#!/usr/bin/env python3
"""Writes the README of a downloadable archive from packaging/README.user.md.in: fills in the
version and the target's names, keeps the blocks of the target (a line "@windows@" or
"@linux@" starts a block for that target, "@both@" returns to text for both), and writes the
faults' rows of the exit-status table from the table the fault filter is built from.
"""

import argparse
import re
import sys
from pathlib import Path

from zero_tools import fault_codes

TARGETS = ("windows", "linux")


FALLBACK_NAMES = {
    "error_severity": "any other exception of error severity",
    "other_exception": "any other exception",
}


def fault_table(path):
    """The fault filter's table as (exception, run-time error, reset, meaning) rows, read from
    the one table the filter is built from; the two rows that take every other exception
    come last."""
    table = fault_codes.read(path)
    rows = [(row.exception, row.code, row.reset, row.meaning) for row in table.rows]
    for name, shown in FALLBACK_NAMES.items():
        row = table.fallbacks[name]
        rows.append((shown, row.code, row.reset, row.meaning))
    return rows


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
    parser.add_argument("--fault-codes", type=Path, required=True,
                        help="the fault codes table, src/faults/fault_codes.tsv")
    parser.add_argument("--output", type=Path, required=True)
    arguments = parser.parse_args()

    values = {
        "VERSION": arguments.version,
        "PROGRAM": "zero.exe" if arguments.target == "windows" else "zero",
        "README": arguments.readme_name,
        "FAULT_ROWS": fault_rows(fault_table(arguments.fault_codes)),
    }
    text = render(arguments.template.read_text(), arguments.target, values)
    arguments.output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
