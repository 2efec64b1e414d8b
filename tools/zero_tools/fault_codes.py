"""The fault codes table, src/faults/fault_codes.tsv: the run-time error that each processor
fault becomes. The build generates the fault filter's C++ table from it, and the symbolizer
reads it to know which reports name the faulting instruction itself.

Each line that is neither empty nor a comment (#) holds four fields separated by tabs: the
exception's name, the run-time error code, whether the floating-point state is reset (yes or
no), and the code's meaning for a user. The rows named error_severity and other_exception
take the exceptions that no other row names.
"""

from dataclasses import dataclass
from pathlib import Path

FALLBACKS = ("error_severity", "other_exception")


class TableError(Exception):
    pass


@dataclass(frozen=True)
class Row:
    exception: str  # STATUS_..., or one of FALLBACKS
    code: int
    reset: bool
    meaning: str


@dataclass(frozen=True)
class FaultTable:
    rows: list[Row]  # the named exceptions, in the table's order
    fallbacks: dict[str, Row]  # FALLBACKS -> its row

    @property
    def codes(self) -> set[int]:
        """Every run-time error that a processor fault can become."""
        return {row.code for row in self.rows} | {row.code for row in self.fallbacks.values()}


def parse(text: str, name: str = "fault_codes.tsv") -> FaultTable:
    """The table, or TableError naming the first line that breaks its shape: a row that
    cannot be read stops the reader rather than lose a code."""
    rows, fallbacks = [], {}
    for number, line in enumerate(text.splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        where = f"{name}:{number}"
        fields = line.split("\t")
        if len(fields) != 4 or not all(field.strip() for field in fields):
            raise TableError(f"{where}: expected four fields separated by tabs (exception, "
                             f"code, reset, meaning), found {line!r}")
        exception, code, reset, meaning = (field.strip() for field in fields)
        if not code.isdigit() or not 0 < int(code) < 256:
            raise TableError(f"{where}: the code of {exception} is {code!r}, not 1 to 255")
        if reset not in ("yes", "no"):
            raise TableError(f"{where}: the reset of {exception} is {reset!r}, not yes or no")
        row = Row(exception, int(code), reset == "yes", meaning)
        if exception in FALLBACKS:
            if exception in fallbacks:
                raise TableError(f"{where}: a second row {exception}")
            fallbacks[exception] = row
        elif exception.startswith("STATUS_") and exception.isidentifier():
            if any(other.exception == exception for other in rows):
                raise TableError(f"{where}: a second row {exception}")
            rows.append(row)
        else:
            raise TableError(f"{where}: {exception!r} is neither a STATUS_ name nor one of "
                             f"{', '.join(FALLBACKS)}")
    missing = [name for name in FALLBACKS if name not in fallbacks]
    if missing:
        raise TableError(f"{name}: no row {' or '.join(missing)}")
    return FaultTable(rows, fallbacks)


def read(path: Path) -> FaultTable:
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as error:
        raise TableError(f"cannot read the fault codes table {path}: {error.strerror}")
    return parse(text, str(path))
