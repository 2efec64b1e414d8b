"""The end-to-end cases of zero, as data: what goes in, and what must come out.

Only the bytes on standard output and standard error and the exit status can be seen from
outside, so each case is chosen so that a fault in the program changes one of them: a token
that a faulty reader would cut differently, a byte 26 in front of text that would be rejected
if the marker were ignored, a line long enough to break a faulty growth rule.
"""

import re
from dataclasses import dataclass, replace

ANSWER = b"0\r\n"


@dataclass(frozen=True)
class Expect:
    status: int
    stdout: bytes = b""
    # None: standard error stays empty. A number: standard error holds exactly one run-time
    # error report of that code with no walk lines, as every error of the main sequence's
    # checks gives.
    report: int | None = None
    # Which of the main sequence's six checks raised the error. Reports of the same check
    # must show the same address, and reports of different checks different ones.
    check: int | None = None
    # The report walks out from where the error was raised (the memory manager, deep in a
    # reader), instead of naming a check of the main sequence alone.
    walked: bool = False


ANSWERED = Expect(status=0, stdout=ANSWER)


def failed(code: int, check: int) -> Expect:
    return Expect(status=code, report=code, check=check)


REJECTED = failed(106, check=1)


@dataclass(frozen=True)
class Case:
    name: str
    stdin: bytes
    expect: Expect
    why: str


def describe(token: bytes) -> str:
    """A short, printable name for a token: runs of one byte as 0{255}, others escaped."""
    parts = []
    for run in re.finditer(rb"(.)\1*", token, re.DOTALL):
        byte = run[0][:1]
        shown = byte.decode() if 32 <= byte[0] < 127 else f"\\x{byte[0]:02x}"
        parts.append(f"{shown}{{{len(run[0])}}}" if len(run[0]) >= 8 else shown * len(run[0]))
    return "".join(parts)


def number(token: bytes) -> bytes:
    """A first line holding just the token, then a text line."""
    return token + b"\r\nhello\r\n"


# The first token and whether it is a valid 32-bit whole number. Everything a reader or
# parse_int32 could get wrong about the number shows up as 106 against "0".
NUMBER_TOKENS = [
    (b"2147483647", ANSWERED, "the largest decimal number"),
    (b"2147483648", REJECTED, "one above it overflows"),
    (b"-2147483648", ANSWERED, "a minus sign allows one more"),
    (b"-2147483649", REJECTED, "but not two"),
    (b"99999999999", REJECTED, "eleven nines overflow at the tenth digit"),
    (b"0000000000000012", ANSWERED, "leading zeros count for nothing"),
    (b"+12", ANSWERED, "a plus sign is allowed"),
    (b"-0", ANSWERED, "minus zero is zero"),
    (b"$FFFFFFFF", ANSWERED, "hexadecimal magnitudes up to 2^32-1 are accepted"),
    (b"$ffffffff", ANSWERED, "hex digits in lower case"),
    (b"xFFFFFFFF", ANSWERED, "x selects base 16"),
    (b"0XFFFFFFFF", ANSWERED, "0X selects base 16"),
    (b"-$FFFFFFFF", ANSWERED, "a sign in front of a prefix"),
    (b"$80000000", ANSWERED, "2^31 in hex is allowed where decimal would overflow"),
    (b"$100000000", REJECTED, "2^32 in hex overflows"),
    (b"&37777777777", ANSWERED, "& selects base 8, up to 2^32-1"),
    (b"&40000000000", REJECTED, "2^32 in octal overflows"),
    (b"%" + b"1" * 32, ANSWERED, "% selects base 2, 32 ones"),
    (b"%" + b"1" * 33, REJECTED, "33 ones overflow"),
    (b"%101", ANSWERED, "a short binary number"),
    (b"&8", REJECTED, "8 is no octal digit"),
    (b"%2", REJECTED, "2 is no binary digit"),
    (b"$G", REJECTED, "G is no hex digit"),
    (b"-0x10", ANSWERED, "0x after a sign"),
    (b"00x10", REJECTED, "a prefix counts only where the sign would stand"),
    (b"+", REJECTED, "a sign without digits"),
    (b"-", REJECTED, "a sign without digits"),
    (b"$", REJECTED, "a prefix without digits"),
    (b"0x", REJECTED, "a two-byte prefix without digits"),
    (b"-$", REJECTED, "sign and prefix without digits"),
    (b"--5", REJECTED, "one sign only"),
    (b"+-5", REJECTED, "one sign only"),
    (b"- 5", REJECTED, "the blank ends the token '-', which has no digits"),
    (b"12abc", REJECTED, "trailing letters belong to the token"),
    (b"1e5", REJECTED, "no exponents"),
    (b"1.5", REJECTED, "no fractions"),
    (b"12\xa0", REJECTED, "byte 160 is a token byte, not a blank"),
    (b"\xff", REJECTED, "a token of one high byte"),
    (b"12 abc", ANSWERED, "the blank ends the token; the rest of the line is skipped"),
    (b"\t 12\t", ANSWERED, "tabs and blanks around the token are skipped"),
    (b"0" * 255 + b"x", ANSWERED, "the token stops at 255 bytes; the x is left to the line skip"),
    (b"0" * 254 + b"x", REJECTED, "the x is the 255th byte and still in the token"),
    (b"0" * 254 + b"12", ANSWERED, "255 bytes: 254 zeros and the 1; the 2 is skipped"),
    (b"1" * 300, REJECTED, "255 ones overflow"),
]

ALL_LINE_BYTES = bytes(b for b in range(256) if b not in (10, 13, 26))

CASES = [
    Case("typical", b"12\r\nhello\r\n", ANSWERED, "the everyday run: a number and a text line"),
    Case("empty input", b"", ANSWERED, "the end of the input is no failure: the number reads as 0"),
    Case("only blanks", b"  \t\r\n \r\n\t\n  ", ANSWERED,
         "blank skipping runs to the end of the data and finds no token"),
    Case("number without line end", b"12", ANSWERED, "the data ends right behind the token"),
    Case("empty first line", b"\r\n42\r\nnot a number\r\n", ANSWERED,
         "blank skipping crosses line ends to 42; the line after it is text, never parsed"),
    Case("many empty lines", b"\r\n" * 1000 + b"5\r\nline\r\n", ANSWERED,
         "blank skipping goes on across many buffer fills"),
    Case("junk after a fill of blanks", b" " * 300 + b"x\r\n", REJECTED,
         "the first token is found behind the first 256-byte fill"),
    Case("token across a fill", b" " * 250 + b"12345678\r\nline\r\n", ANSWERED,
         "a token that straddles two fills is gathered whole"),
    Case("bad byte across a fill", b" " * 250 + b"1234567x\r\n", REJECTED,
         "the byte behind the fill boundary still belongs to the token"),
    Case("blanks and tail around the minimum", b"  -2147483648  tail\r\nline\r\n", ANSWERED,
         "the rest of the number's line is skipped, whatever it holds"),
    Case("LF line ends", b"12\nhello\n", ANSWERED, "LF alone ends a line"),
    Case("CR line ends", b"12\rhello\r$$$\r", ANSWERED,
         "CR alone ends a line, so the third line is never read as the number"),
    Case("LF then CR", b"12\n\rhello\r\n", ANSWERED,
         "LF is one line end, the CR behind it ends an empty line"),
    Case("later lines ignored", b"12\r\nhello\r\nnot a number\r\n$$$\r\n" + b"\x00\xff" * 100,
         ANSWERED, "nothing after the second line is examined"),
    Case("control and high bytes in the text line", b"12\r\n" + ALL_LINE_BYTES + b"\r\n",
         ANSWERED, "tabs, NUL and bytes above 127 are line bytes like any other"),
    Case("text line without line end", b"12\r\nhello", ANSWERED,
         "the data ends inside the text line"),
    Case("text line of 255 bytes", b"12\r\n" + b"a" * 255 + b"\r\n", ANSWERED,
         "one full chunk; the second pass takes nothing"),
    Case("text line of 300 bytes", b"12\r\n" + b"a" * 300 + b"\r\nmore\r\n", ANSWERED,
         "chunks of 255 and 45 bytes"),
    Case("text line of 1 MiB", b"12\r\n" + b"b" * (1 << 20) + b"\r\nmore\r\n", ANSWERED,
         "the line's storage grows about 4000 times; a faulty growth overruns or crawls"),
    Case("marker first", b"\x1aabc\r\n", ANSWERED,
         "byte 26 ends the input: the text behind it is never read as the number"),
    Case("marker after blank lines", b"\r\n  \x1a12x\r\n", ANSWERED,
         "blank skipping stops at the marker and does not step over it"),
    Case("marker behind the number", b"12\x1aabc\r\n", ANSWERED,
         "the marker ends the token and the input"),
    Case("marker in the text line", b"12\r\nab\x1acd\r\n", ANSWERED,
         "the text line ends in front of the marker"),
] + [
    Case("number " + describe(token), number(token), expect, why)
    for token, expect, why in NUMBER_TOKENS
]


# Conditions of the OS around a run: how the standard handles are set up. Each stream is
# one of
#   stdin:  "file" (holding `data`), "devnull", "closed", "directory",
#           "reset" (a socket that delivers `data` and is then reset by its peer;
#                    data None: reset before the program starts)
#   stdout: "capture", "file", "closed", "devfull", "dead-pipe" (a pipe whose reader has gone)
#   stderr: "capture", "closed", "devfull"
# A stream that is not captured is not compared. `ulimit` holds the options of the shell's
# ulimit, applied in a subshell that then runs the program. A condition that cannot be set up
# on a target is a known difference there (KNOWN_DIFFERENCES, below), with its reason.
@dataclass(frozen=True)
class Condition:
    name: str
    expect: Expect
    why: str
    stdin: str = "file"
    stdout: str = "capture"
    stderr: str = "capture"
    data: bytes | None = b"12\r\nhello\r\n"
    ulimit: str = ""


# Five of the six checks of the main sequence can be made to fail from outside, each by its
# own condition below; the check after write_integer cannot, since the digit only goes into
# the buffer.
#
# A read of a socket that its peer reset: ERROR_PIPE_NOT_CONNECTED (233) under Wine, and the
# same from the Linux port's errno table, stored unchanged by map_os_error.
RESET = 233

# Memory that cannot hold the line: 203, raised by the memory manager inside read_text_line.
OUT_OF_MEMORY = Expect(status=203, report=203, walked=True)
LINE_OF_16_MIB = b"12\r\n" + b"m" * (16 << 20) + b"\r\n"

# Limits of address space and data sampled from 2 MiB up, on both sides of the 64 MiB that
# the main thread's whole stack would take, each with a second line of 35% of the limit
# (one line per size, shared by the two kinds of limit).
LIMITS_MIB = (2, 4, 8, 16, 32, 64, 66, 128)
LINES_OF_35_PERCENT = {mib: b"12\r\n" + b"m" * ((mib << 20) * 35 // 100) + b"\r\n"
                       for mib in LIMITS_MIB}

CONDITIONS = [
    Condition("stdin /dev/null", ANSWERED, "an empty file: the end of the input, no failure",
              stdin="devnull"),
    Condition("stdin closed", failed(6, check=1),
              "no descriptor behind the handle: the invalid-handle error 6 is stored unchanged",
              stdin="closed"),
    Condition("stdin a directory", failed(1, check=1),
              "reading a directory fails with error 1 (invalid function)", stdin="directory"),
    Condition("invalid token", REJECTED, "106 raised at the first check", data=b"x\r\n"),
    Condition("stdin reset before any data", failed(RESET, check=1),
              "the first read fails", stdin="reset", data=None),
    Condition("stdin reset behind the token", failed(RESET, check=1),
              "the refill after the token's last byte fails; the token is valid, so the read's "
              "code reaches the first check", stdin="reset", data=b"12"),
    Condition("stdin reset behind a bad token", REJECTED,
              "the parser's 106 replaces the read failure behind the token",
              stdin="reset", data=b"1x"),
    Condition("stdin reset in the number line", failed(RESET, check=2),
              "the refill while the rest of the number's line is skipped fails",
              stdin="reset", data=b"12 tail"),
    Condition("stdin reset in the text line", failed(RESET, check=3),
              "the refill inside the text line fails", stdin="reset", data=b"12\r\nab"),
    Condition("stdin reset in the text line's end", failed(RESET, check=4),
              "the refill between CR and LF of the text line fails",
              stdin="reset", data=b"12\r\nab\r"),
    Condition("stdout a file", ANSWERED, "the answer goes to a file as it goes to a pipe",
              stdout="file"),
    Condition("stdout closed", failed(101, check=6),
              "the line's write fails, which is 101 whatever the OS error", stdout="closed"),
    Condition("stdout /dev/full", failed(101, check=6),
              "disk full: the line's write fails", stdout="devfull"),
    Condition("stdout a pipe without reader", failed(101, check=6),
              "the write fails with a broken pipe instead of killing the process",
              stdout="dead-pipe"),
    Condition("stderr closed", ANSWERED, "a good run writes nothing to standard error",
              stderr="closed"),
    Condition("stderr closed with an error", Expect(status=106),
              "a report that cannot be written is dropped; the exit status is still the code",
              stderr="closed", data=b"x\r\n"),
    Condition("stderr /dev/full with an error", Expect(status=106),
              "a report that cannot be written is dropped; the exit status is still the code",
              stderr="devfull", data=b"x\r\n"),
    Condition("stdout and stderr closed", Expect(status=101),
              "the write fails and the report goes nowhere", stdout="closed", stderr="closed"),
    Condition("stdout a file at its size limit", failed(101, check=6),
              "the write fails with EFBIG instead of the signal ending the process",
              stdout="file", ulimit="-f 0"),
    Condition("address space of 8 MiB", ANSWERED,
              "the memory is reserved as the limit allows, not as a fixed region",
              ulimit="-v 8192"),
    Condition("address space of 8 MiB, a line of 2 MiB", ANSWERED,
              "the main thread's stack keeps a sixteenth of the limit, the memory the rest",
              ulimit="-v 8192", data=b"12\r\n" + b"m" * (2 << 20) + b"\r\n"),
    Condition("address space of 8 MiB, a line of 16 MiB", OUT_OF_MEMORY,
              "the line does not fit: a report of 203, never 217",
              ulimit="-v 8192", data=LINE_OF_16_MIB),
    Condition("data of 8 MiB", ANSWERED,
              "only the memory in use counts against a data limit", ulimit="-d 8192"),
    Condition("data of 8 MiB, a line of 2 MiB", ANSWERED,
              "the main thread's stack keeps a sixteenth of the limit, the memory the rest",
              ulimit="-d 8192", data=b"12\r\n" + b"m" * (2 << 20) + b"\r\n"),
    Condition("data of 8 MiB, a line of 16 MiB", OUT_OF_MEMORY,
              "memory runs out as the line's pages are committed: a report of 203",
              ulimit="-d 8192", data=LINE_OF_16_MIB),
    *(Condition(f"{kind} of {mib} MiB, a line of 35% of it", ANSWERED,
                "the room for a line grows with the limit and never falls as it rises",
                ulimit=f"{option} {mib << 10}", data=LINES_OF_35_PERCENT[mib])
      for option, kind in (("-v", "address space"), ("-d", "data")) for mib in LIMITS_MIB),
]


# An errno in the program's first read of standard input, and the run-time error it must end
# with on both targets: the port's errno table gives the Windows error that Wine gives for the
# same errno, and the program stores it through its map of OS errors. The codes are the report's;
# a Linux exit status keeps their low 8 bits. `code` None: the read is tried again and the run
# answers as if nothing had failed.
@dataclass(frozen=True)
class ErrnoRow:
    errno: str
    code: int | None
    why: str


ERRNO_ROWS = [
    ErrnoRow("EPERM", 5, "not permitted: access denied (5)"),
    ErrnoRow("ENOENT", 2, "a file that has gone: file not found (2)"),
    ErrnoRow("EINTR", None, "a signal before any data: the read is tried again"),
    ErrnoRow("EIO", 152, "an I/O error: the device is not ready (21)"),
    ErrnoRow("ENXIO", 433, "a device that has gone: no such device (433)"),
    ErrnoRow("EBADF", 6, "a closed descriptor: an invalid handle (6)"),
    ErrnoRow("EAGAIN", None, "no data yet on a non-blocking descriptor: waited for and read again"),
    ErrnoRow("EACCES", 5, "access denied (5)"),
    ErrnoRow("EFAULT", 998, "an address the kernel cannot reach: invalid access to memory (998)"),
    ErrnoRow("EBUSY", 170, "a device or resource busy: the resource is in use (170)"),
    ErrnoRow("ENOTDIR", 3, "not a directory: the path is not found (3)"),
    ErrnoRow("EISDIR", 1, "a directory: an invalid function (1)"),
    ErrnoRow("EINVAL", 87, "an invalid argument: an invalid parameter (87)"),
    ErrnoRow("ENFILE", 4, "the system's table of open files is full: too many open files (4)"),
    ErrnoRow("EMFILE", 4, "too many open files (4)"),
    ErrnoRow("ENOTTY", 50, "no such operation on the device: not supported (50)"),
    ErrnoRow("ESPIPE", 1, "a seek on a pipe: an invalid function (1)"),
    ErrnoRow("EROFS", 5, "a read-only file system: access denied (5)"),
    ErrnoRow("ENOSPC", 101, "a full device: disk full (112)"),
    ErrnoRow("EPIPE", 233, "a pipe without its other end: the pipe is not connected (233)"),
    ErrnoRow("ENOTEMPTY", 5, "a directory not empty (145)"),
    ErrnoRow("ELOOP", 1921, "too many symbolic links: the name cannot be resolved (1921)"),
    ErrnoRow("ETIME", 121, "a timer expired: the semaphore timeout (121)"),
    ErrnoRow("EOPNOTSUPP", 50, "an operation not supported (50)"),
    ErrnoRow("ECONNRESET", 233, "a connection reset: the pipe is not connected (233)"),
    ErrnoRow("ENOMEDIUM", 152, "no medium in the drive: the device is not ready (21)"),
]

# Every other errno from 1 to 133 is a general failure (31), whatever the port or Wine might
# make of it otherwise: ENOMEM and EFBIG on a read, ETIMEDOUT, ...
GENERAL_FAILURE = 162
LAST_ERRNO = 133


@dataclass(frozen=True)
class KnownDifference:
    target: str
    conditions: tuple[str, ...]
    why: str
    # The code that replaces the expected one, as exit status and in the report; None when
    # the condition cannot be set up on the target at all.
    code: int | None = None
    # The run answers as if nothing had failed.
    answered: bool = False


# Where a target legitimately departs from the expectation of a condition. A listed
# difference that no longer shows fails the run, so that the list stays true.
KNOWN_DIFFERENCES = [
    KnownDifference("windows", ("stdin closed",), code=1,
                    why="Wine puts its own directory handle on a descriptor that the caller "
                        "closed, so the read fails as it does on a directory"),
    KnownDifference("windows", ("stdout and stderr closed",),
                    why="Wine reuses descriptors 1 and 2 for its own channels, so the program's "
                        "writes land there; the condition cannot be set up"),
    KnownDifference("windows", ("stdout a file at its size limit",),
                    why="Wine leaves SIGXFSZ at its default action, so the file-size limit ends "
                        "Wine's own process (status 153) where Windows would fail the write"),
    KnownDifference("windows",
                    ("address space of 8 MiB", "address space of 8 MiB, a line of 2 MiB",
                     "address space of 8 MiB, a line of 16 MiB"),
                    why="Wine itself does not start within 8 MiB of address space: it exits with "
                        "status 1 before the program runs"),
    KnownDifference("windows", ("data of 8 MiB", "data of 8 MiB, a line of 2 MiB",
                                "data of 8 MiB, a line of 16 MiB"),
                    why="Wine cannot load its own ntdll.dll under a data limit of 8 MiB (error "
                        "c000000d), before the program runs"),
    KnownDifference("windows",
                    tuple(f"{kind} of {mib} MiB, a line of 35% of it"
                          for kind in ("address space", "data") for mib in LIMITS_MIB),
                    why="Wine itself does not start under these limits of address space or "
                        "data (it exits with status 1, or fails to load its ntdll.dll), before "
                        "the program runs"),
    KnownDifference("windows", ("read fails with EFAULT",), answered=True,
                    why="Wine reads again into a buffer of its own when read() gives EFAULT, so "
                        "the program gets its data and answers, and nothing shows what Windows "
                        "gives; the port keeps ERROR_NOACCESS (998), the error Windows names "
                        "for a buffer it cannot reach"),
]


def expectation(condition: Condition, target: str) -> tuple[Expect | None, KnownDifference | None]:
    """The outcome that the condition must have on the target; None when it cannot be set up."""
    for difference in KNOWN_DIFFERENCES:
        if difference.target == target and condition.name in difference.conditions:
            if difference.answered:
                return ANSWERED, difference
            if difference.code is None:
                return None, difference
            expect = condition.expect
            report = difference.code if expect.report is not None else None
            return replace(expect, status=difference.code, report=report), difference
    return condition.expect, None
