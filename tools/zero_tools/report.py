"""The run-time error report, read in one place for every tool and test.

A report is the line "Runtime error N at $XXXXXXXX", an address line "  $XXXXXXXX" that
repeats the place of the error, one address line for each caller the walk found, and an empty
line; CR LF ends every line. The addresses are eight upper-case hexadecimal digits.

parse() reads a standard error that must be one report and nothing else, as the program
writes it. header() and address_line() read single lines of a text that may hold other
output too, as the symbolizer gets it: they accept lower-case digits and any line end.
"""

import re
from dataclasses import dataclass

_REPORT = re.compile(rb"Runtime error (\d+) at \$([0-9A-F]{8})\r\n"
                     rb"  \$\2\r\n"
                     rb"((?:  \$[0-9A-F]{8}\r\n)*)"
                     rb"\r\n")
_WALK_LINE = re.compile(rb"  \$([0-9A-F]{8})\r\n")
_HEADER_LINE = re.compile(r"Runtime error (\d+) at \$([0-9A-Fa-f]{8})\s*$")
_ADDRESS_LINE = re.compile(r"  \$([0-9A-Fa-f]{8})\s*$")


@dataclass
class Report:
    code: int
    address: str  # the place of the error, as printed: eight hexadecimal digits
    walk: list[str]  # the callers after the repeated address, outermost last

    @property
    def addresses(self) -> list[str]:
        """Every address line in order: the repeated place of the error, then the walk."""
        return [self.address, *self.walk]


def parse(stderr: bytes) -> Report | None:
    """The report that the whole of stderr is, or None when it is anything else."""
    match = _REPORT.fullmatch(stderr)
    if not match:
        return None
    walk = [address.decode() for address in _WALK_LINE.findall(match[3])]
    return Report(int(match[1]), match[2].decode(), walk)


def header(line: str) -> re.Match | None:
    """The first line of a report found in the line, searched anywhere in it: group 1 is the
    code, group 2 the address, and the match's start is where the report's lines begin."""
    return _HEADER_LINE.search(line)


def address_line(text: str) -> int | None:
    """The address of an address line (after any prefix has been taken off), or None."""
    match = _ADDRESS_LINE.fullmatch(text)
    return int(match[1], 16) if match else None

