#!/usr/bin/env python3
"""Writes the README of a downloadable archive, or one of the manual pages zero(1) and
zero-symbolize(1), from packaging/README.user.md.in, so that both say the same from one text.

It fills in the version and the target's names, keeps the blocks of the target and of what is
written, and writes the faults' rows of the exit-status table from the table the fault filter
is built from. A line of the template that holds only a marker starts a block:
"@windows@" or "@linux@" for one target, "@readme@" for the README alone, "@man PAGE@" for one
manual page alone, and "@both@" returns to text for all of them.

A manual page is made of whole sections of the template, which MAN_PAGES names, in the order
of man(7); the text is the small part of Markdown that the template uses (paragraphs, code
spans and blocks, italics, numbered lists, tables, and "term" lines followed by ": text").
"""

import argparse
import re
import sys
from pathlib import Path

from zero_tools import fault_codes

TARGETS = ("windows", "linux")

# Each manual page, section by section: the man section, and the template's sections that
# fill it, by their headings ("" is the text under the title). A section after the first
# becomes a subsection under its own heading.
MAN_PAGES = {
    "zero": [
        ("NAME", ["NAME"]),
        ("SYNOPSIS", ["SYNOPSIS"]),
        ("DESCRIPTION", ["", "What it reads", "What it writes",
                         "When something goes wrong: the report"]),
        ("EXIT STATUS", ["Exit status"]),
        ("EXAMPLES", ["Running it"]),
        ("SEE ALSO", ["SEE ALSO"]),
    ],
    "zero-symbolize": [
        ("NAME", ["NAME"]),
        ("SYNOPSIS", ["SYNOPSIS"]),
        ("DESCRIPTION", ["Reading a report: the symbolizer", "What the symbolizer needs"]),
        ("OPTIONS", ["OPTIONS"]),
        ("EXIT STATUS", ["EXIT STATUS"]),
        ("EXAMPLES", ["Symbolizing a report"]),
        ("SEE ALSO", ["SEE ALSO"]),
    ],
}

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


def marker(line):
    """The block a marker line starts ("windows", "readme", "man zero", ...), or None."""
    found = re.fullmatch(r"@(both|windows|linux|readme|man [a-z-]+)@", line.strip())
    return found[1] if found else None


def select(text, target, page=None):
    """The template's lines for one target, in the README (page None) or in one manual page."""
    kept = []
    current = "both"
    for line in text.splitlines(keepends=True):
        block = marker(line)
        if block is not None:
            if block.startswith("man ") and block[4:] not in MAN_PAGES:
                raise SystemExit(f"make_readme: the template has a block for the manual page "
                                 f"{block[4:]}, which MAN_PAGES does not make")
            current = block
            continue
        wanted = ("both", target, f"man {page}" if page else "readme")
        if current in wanted:
            kept.append(line)
    return "".join(kept)


def fill(text, values):
    for name, value in values.items():
        text = text.replace(f"@{name}@", value)
    left = sorted(set(re.findall(r"@[A-Z_]+@", text)))
    if left:
        raise SystemExit(f"make_readme: the template names {', '.join(left)}, which has no value")
    return text


def render_readme(template, target, values):
    return fill(select(template, target), values)


# The manual pages: the template's Markdown written as roff with the man macros.

def roff_text(text, literal=False):
    """Text escaped for roff: a backslash printed as one, and in literal text (code) each
    hyphen a minus sign, as an option or a command line needs."""
    text = text.replace("\\", "\\e")
    if literal:
        text = text.replace("-", "\\-")
    return text


def roff_inline(text):
    """Code spans in bold, *words* in italics, the rest escaped."""
    parts = []
    for piece in re.split(r"(`[^`]+`|\*[^*\s][^*]*\*)", text):
        if piece.startswith("`") and piece.endswith("`") and len(piece) > 1:
            parts.append(f"\\fB{roff_text(piece[1:-1], literal=True)}\\fR")
        elif piece.startswith("*") and piece.endswith("*") and len(piece) > 2:
            parts.append(f"\\fI{roff_text(piece[1:-1])}\\fR")
        else:
            parts.append(roff_text(piece))
    return "".join(parts)


def roff_lines(text):
    """Lines of running text, none of which roff would take as a request."""
    return [("\\&" + line if line.startswith((".", "'")) else line)
            for line in (part.strip() for part in text.split("\n")) if line]


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def roff_body(markdown):
    """The body of one section: paragraphs, code blocks, numbered lists, tables (each row a
    tagged paragraph: its first cell the tag, the others the text) and "term" / ": text"
    pairs."""
    out = []
    lines = markdown.strip("\n").split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
        elif line.startswith("```"):
            end = lines.index("```", i + 1)
            out += [".PP", ".RS 4", ".nf"]
            out += [("\\&" if code.startswith((".", "'")) else "") + roff_text(code, literal=True)
                    for code in lines[i + 1:end]]
            out += [".fi", ".RE"]
            i = end + 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(table_cells(lines[i]))
                i += 1
            for cells in rows[2:]:  # past the heading and the rule under it
                out += [".TP", roff_inline(cells[0])]
                out += roff_lines(roff_inline(": ".join(cells[1:])))
        elif re.match(r"\d+\. ", line):
            while i < len(lines) and re.match(r"\d+\. ", lines[i]):
                number, text = lines[i].split(" ", 1)
                i += 1
                while i < len(lines) and lines[i].startswith("   ") and lines[i].strip():
                    text += "\n" + lines[i]
                    i += 1
                out += [f".IP {number} 4"] + roff_lines(roff_inline(text))
        elif i + 1 < len(lines) and lines[i + 1].startswith(": "):
            text = lines[i + 1][2:]
            term = line
            i += 2
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                text += "\n" + lines[i]
                i += 1
            out += [".TP", roff_inline(term)] + roff_lines(roff_inline(text))
        else:
            paragraph = []
            while (i < len(lines) and lines[i].strip() and not lines[i].startswith(("```", "|"))
                   and not re.match(r"\d+\. ", lines[i])):
                paragraph.append(lines[i])
                i += 1
            out += [".PP"] + roff_lines(roff_inline("\n".join(paragraph)))
    return out


def sections(markdown):
    """The sections of a text by their headings, "" for the text under the title."""
    found = {"": []}
    current = ""
    for line in markdown.split("\n"):
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            current = heading[2].strip() if len(heading[1]) > 1 else ""
            if current in found and current:
                raise SystemExit(f"make_readme: the section {current} comes twice")
            found.setdefault(current, [])
            continue
        found[current].append(line)
    return {title: "\n".join(body) for title, body in found.items()}


def render_man(template, target, page, values, date):
    text = fill(select(template, target, page), values)
    found = sections(text)
    title = page.upper()
    out = [f'.TH {roff_text(title, literal=True)} 1 {date} "zero {values["VERSION"]}" '
           '"User Commands"']
    for man_section, sources in MAN_PAGES[page]:
        out.append(f".SH {man_section}")
        for n, source in enumerate(sources):
            if source not in found:
                raise SystemExit(f"make_readme: the template has no section {source!r} for "
                                 f"the manual page {page}, {man_section}")
            if n > 0:
                out.append(f'.SS "{roff_text(source)}"')
            if man_section == "NAME":
                # The one line that apropos and whatis read: the name, "\-", the summary.
                name, summary = found[source].strip().split(" - ", 1)
                out.append(f"{roff_text(name, literal=True)} \\- {roff_text(summary)}")
            else:
                out += roff_body(found[source])
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--template", type=Path, required=True)
    parser.add_argument("--target", choices=TARGETS, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--man", choices=sorted(MAN_PAGES), metavar="PAGE",
                        help="write this manual page instead of the README")
    parser.add_argument("--date", help="the manual page's date, YYYY-MM-DD (the build's)")
    parser.add_argument("--readme-name", help="the README's name in the archive")
    parser.add_argument("--changelog-name", help="the changelog's name in the archive")
    parser.add_argument("--archive-top", help="the folder the archive unpacks into")
    parser.add_argument("--fault-codes", type=Path, required=True,
                        help="the fault codes table, src/faults/fault_codes.tsv")
    parser.add_argument("--line-ends", choices=("lf", "crlf"), default="lf",
                        help="CR LF for a text read on Windows")
    parser.add_argument("--output", type=Path, required=True)
    arguments = parser.parse_args()

    values = {
        "VERSION": arguments.version,
        "PROGRAM": "zero.exe" if arguments.target == "windows" else "zero",
        "FAULT_ROWS": fault_rows(fault_table(arguments.fault_codes)),
    }
    template = arguments.template.read_text()
    if arguments.man:
        if not arguments.date or not re.fullmatch(r"\d{4}-\d\d-\d\d", arguments.date):
            parser.error("--man needs --date YYYY-MM-DD")
        # A manual page names the commands as they are run from the PATH.
        values["BIN"] = ""
        text = render_man(template, arguments.target, arguments.man, values, arguments.date)
    else:
        for option in ("readme_name", "changelog_name", "archive_top"):
            if getattr(arguments, option) is None:
                parser.error(f"the README needs --{option.replace('_', '-')}")
        values.update({
            "README": arguments.readme_name,
            "CHANGELOG": arguments.changelog_name,
            "ARCHIVE_TOP": arguments.archive_top,
            "BIN": "bin\\" if arguments.target == "windows" else "bin/",
        })
        text = render_readme(template, arguments.target, values)
    newline = "\r\n" if arguments.line_ends == "crlf" else "\n"
    with open(arguments.output, "w", newline=newline) as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
