"""The project's version, whose one home is project(VERSION) in CMakeLists.txt. An install
writes it into the file VERSION beside this package; in the source tree it is read from
CMakeLists.txt itself."""

import re
from pathlib import Path

VERSION_FILE = "VERSION"
PROJECT = re.compile(r"^\s*project\s*\(\s*zero\s+VERSION\s+([0-9.]+)", re.MULTILINE | re.IGNORECASE)


def version() -> str | None:
    library = Path(__file__).resolve().parent.parent
    installed = library / VERSION_FILE
    if installed.is_file():
        return installed.read_text().strip()
    project = library.parent / "CMakeLists.txt"
    if project.is_file():
        match = PROJECT.search(project.read_text())
        if match:
            return match[1]
    return None
