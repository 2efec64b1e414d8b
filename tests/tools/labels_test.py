#!/usr/bin/env python3
"""The test labels of a build tree mean what README.md says.

    labels_test.py --build DIR --readme README.md

Every label is documented in the label table of the README's Tests section, and none is a
part of another: ctest -L takes a regular expression, which matches inside a label too, so
"-L unit" would also select a label "unit-x". Prints each problem and exits with 1.
"""

import argparse
import json
import re
import subprocess
import sys
from pathlib import Path


def labels_of(build: Path) -> set[str]:
    listing = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", str(build)],
                             capture_output=True, text=True, check=True).stdout
    labels = set()
    for test in json.loads(listing)["tests"]:
        for test_property in test.get("properties", []):
            if test_property["name"] == "LABELS":
                labels.update(test_property["value"])
    return labels


def documented_labels(readme: Path) -> set[str]:
    """The names in backquotes in the first column of the Tests section's tables."""
    section = re.search(r"^## Tests\n(.*?)(?=^## )", readme.read_text(encoding="utf-8"),
                        re.MULTILINE | re.DOTALL)
    if not section:
        return set()
    names = set()
    for line in section.group(1).splitlines():
        if line.startswith("|"):
            names.update(re.findall(r"`([^`]+)`", line.split("|")[1]))
    return names


def problems(labels: set[str], documented: set[str]) -> list[str]:
    found = [f"label {label} is not in the label table of README.md's Tests section"
             for label in sorted(labels - documented)]
    found += [f"label {inner} is a part of label {outer}: ctest -L {inner} selects both"
              for inner in sorted(labels) for outer in sorted(labels)
              if inner != outer and inner in outer]
    return found


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", type=Path, required=True, help="the build tree")
    parser.add_argument("--readme", type=Path, required=True, help="the README.md to check")
    arguments = parser.parse_args()
    labels = labels_of(arguments.build)
    found = problems(labels, documented_labels(arguments.readme))
    for problem in found:
        print(problem)
    if not found:
        print(f"{len(labels)} labels, each documented and none a part of another")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
