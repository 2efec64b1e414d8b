#!/usr/bin/env python3
"""Writes the two files that the Debian package keeps in /usr/share/doc/zero:
`copyright`, in Debian's machine-readable format, from the repository's LICENSE and
the copyright file of the pyelftools the package carries; and `changelog`, in the format of
a Debian changelog, from the repository's CHANGELOG.md. The caller compresses the changelog.
"""

import argparse
import email.utils
import re
import sys
from pathlib import Path

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# Where the package puts pyelftools: its copyright file's paths are relative to its source.
PYELFTOOLS_PLACE = "usr/lib/zero/"


def paragraphs(text):
    return [p for p in re.split(r"\n\s*\n", text.strip()) if p.strip()]


def field(paragraph, name):
    found = re.search(rf"^{name}:[ \t]*(.*(?:\n[ \t].*)*)", paragraph, re.MULTILINE)
    return found[1] if found else None


def license_text(body):
    """A licence's text as the continuation lines of a field: each indented by one blank,
    an empty line written as " ."."""
    return "\n".join(f" {line}" if line.strip() else " ." for line in body.strip("\n").split("\n"))


def copyright_file(license_path, pyelftools_copyright, pyelftools_source):
    lines = license_path.read_text().strip("\n").split("\n")
    at = next((n for n, line in enumerate(lines) if line.startswith("Copyright")), None)
    if lines[0] != "MIT License" or at is None:
        raise SystemExit(f"debian_docs: {license_path} is not the MIT licence with a copyright "
                         "line, which the copyright file names as Expat")
    # "Copyright (c) 2026 The zero developers" -> "2026 The zero developers"
    holder = re.sub(r"^Copyright\s*(\([cC]\)\s*)?", "", lines[at])
    terms = "\n".join(lines[at + 1:])
    out = [f"Format: {FORMAT}\nUpstream-Name: zero\n"
           f"Comment: The package carries pyelftools, which its symbolizer reads debug files\n"
           f" with, in /{PYELFTOOLS_PLACE}elftools: the files of Debian's python3-pyelftools,\n"
           f" source package {pyelftools_source}, on the machine that built it.",
           f"Files: *\nCopyright: {holder}\nLicense: Expat\n{license_text(terms)}"]
    # pyelftools' own paragraphs of the files the package carries, under the package's paths,
    # and the stand-alone licence paragraphs that they name.
    licences = {}
    named = set()
    for paragraph in paragraphs(pyelftools_copyright.read_text())[1:]:
        files = field(paragraph, "Files")
        if files is None:
            licences[field(paragraph, "License").split("\n")[0].strip()] = paragraph
            continue
        kept = [pattern for pattern in files.split()
                if pattern == "*" or pattern.startswith("elftools/")]
        if not kept:
            continue
        placed = " ".join(PYELFTOOLS_PLACE + ("elftools/*" if p == "*" else p) for p in kept)
        out.append(re.sub(r"^Files:.*(?:\n[ \t].*)*", f"Files: {placed}", paragraph,
                          flags=re.MULTILINE))
        named.add(field(paragraph, "License").split("\n")[0].strip())
    out += [paragraph for name, paragraph in licences.items() if name in named]
    return "\n\n".join(out) + "\n"


def changelog_file(changelog_path, version, maintainer, epoch):
    """One entry per version of CHANGELOG.md ("## <version>" and its "- " items), newest
    first; the version of the package must be the newest. Every entry is dated with the
    build's time, which is the one a build has."""
    entries = re.split(r"^## ", changelog_path.read_text(), flags=re.MULTILINE)[1:]
    if not entries:
        raise SystemExit(f"debian_docs: {changelog_path} names no version (## <version>)")
    date = email.utils.formatdate(epoch, usegmt=False).replace("-0000", "+0000")
    out = []
    for n, entry in enumerate(entries):
        heading, body = entry.split("\n", 1)
        entry_version = heading.split()[0]
        if n == 0 and entry_version != version:
            raise SystemExit(f"debian_docs: {changelog_path} starts with version "
                             f"{entry_version}, the package is {version}")
        items = re.split(r"^- ", body, flags=re.MULTILINE)
        lead = " ".join(items[0].split())
        changes = ([lead] if lead else []) + [" ".join(item.split()) for item in items[1:]]
        wrapped = []
        for change in changes:
            wrapped += wrap(change, "  * ", "    ")
        out.append(f"zero ({entry_version}) unstable; urgency=medium\n\n" + "\n".join(wrapped)
                   + f"\n\n -- {maintainer}  {date}\n")
    return "\n".join(out)


def wrap(text, first, rest, width=79):
    lines, line = [], first
    for word in text.split():
        if len(line) + len(word) + 1 > width and line.strip() not in ("", "*"):
            lines.append(line.rstrip())
            line = rest
        line += word + " "
    lines.append(line.rstrip())
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--license", type=Path, required=True, help="the repository's LICENSE")
    parser.add_argument("--changelog", type=Path, required=True, help="CHANGELOG.md")
    parser.add_argument("--pyelftools-copyright", type=Path, required=True,
                        help="the copyright file of the pyelftools that the package carries")
    parser.add_argument("--pyelftools-source", required=True,
                        help="its Debian source package and version, as 'NAME (= VERSION)'")
    parser.add_argument("--version", required=True, help="the package's version")
    parser.add_argument("--maintainer", required=True)
    parser.add_argument("--epoch", type=int, required=True, help="SOURCE_DATE_EPOCH")
    parser.add_argument("--output", type=Path, required=True, help="the folder to write to")
    arguments = parser.parse_args()

    (arguments.output / "copyright").write_text(copyright_file(
        arguments.license, arguments.pyelftools_copyright, arguments.pyelftools_source))
    (arguments.output / "changelog").write_text(changelog_file(
        arguments.changelog, arguments.version, arguments.maintainer, arguments.epoch))
    return 0


if __name__ == "__main__":
    sys.exit(main())
