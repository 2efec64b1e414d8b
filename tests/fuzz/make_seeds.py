#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus from the end-to-end cases: each case's standard input as
it comes, read one byte at a time, and under the OS condition the case describes, in the
layout that scenario.h gives.

usage: make_seeds.py DIRECTORY
"""

import hashlib
import sys
from pathlib import Path

# The cases are only read (tests/e2e/cases.py, on the PYTHONPATH that tests/fuzz/run sets):
# leave no bytecode beside them.
sys.dont_write_bytecode = True
import cases  # noqa: E402

# The fuzzer takes inputs up to this size; a longer case is cut, which keeps its shape (a
# long line stays long) but not always its outcome, and the fuzzer needs none.
MAX_INPUT = 4096

# Indexes into the tables of scenario.cpp.
READ_ERRORS = [1, 5, 6, 18, 19, 31, 32, 38, 112, 145, 183, 206, 233, 998, 0x10070, 0x10000]
WRITE_ERRORS = [6, 112, 232, 233, 5, 29, 31, 1]
CODE_PAGE_SETTINGS = 8
OUTPUT_CONSOLE, ERROR_CONSOLE = 0x08, 0x10
HANDLE_INPUT_INVALID, HANDLE_OUTPUT_UNKNOWN, HANDLE_ERROR_UNKNOWN, HANDLE_BOTH_UNKNOWN = 2, 3, 4, 5
BOUNDARY, END_OF_DATA, BROKEN_PIPE, FAILURE = range(4)
TAKE_ALL = 127
# Address spaces: 34 KiB, less than the memory manager's smallest reservation; 64 KiB, just
# that one, after every larger one was refused; the default (8 MiB) is 0.
SPACE_BELOW_FLOOR, SPACE_AT_FLOOR = 0x01, 0x10


def read_failure(error):
    return FAILURE | READ_ERRORS.index(error) << 2


def write_failure(error):
    return 0x80 | WRITE_ERRORS.index(error)


def refused(*commits):
    """The byte that refuses these commits, counted from the memory manager's first (1), made
    when a block first outgrows the image's room."""
    return sum(1 << (commit - 1) for commit in commits)


def scenario(stdin, code_pages=0, consoles=0, handles=0, space=0, refused_commits=0,
             out_writes=(), err_writes=(), granule=0, events=()):
    """events: (count of input bytes before it, what happens) pairs."""
    header = bytes([code_pages | consoles | handles << 5, space, refused_commits,
                    len(out_writes) | len(err_writes) << 2])
    header += bytes(out_writes) + bytes(err_writes) + bytes([granule, len(events)])
    for length, what in events:
        header += bytes([length, what])
    return (header + stdin)[:MAX_INPUT]


def condition_seed(condition):
    data = condition.data or b""
    settings = {}
    events = []
    if condition.stdin == "devnull":
        data = b""
    elif condition.stdin == "closed":
        settings["handles"] = HANDLE_INPUT_INVALID
    elif condition.stdin == "directory":
        events = [(0, read_failure(1))]
    elif condition.stdin == "reset":
        # The Linux port reports a reset connection as the general failure.
        events = [(len(data), read_failure(31))]
    out = {"closed": None, "devfull": write_failure(112), "dead-pipe": write_failure(232)}
    err = {"closed": None, "devfull": write_failure(112)}
    closed_output = condition.stdout == "closed"
    closed_error = condition.stderr == "closed"
    if closed_output and closed_error:
        settings["handles"] = HANDLE_BOTH_UNKNOWN
    elif closed_output:
        settings["handles"] = HANDLE_OUTPUT_UNKNOWN
    elif closed_error:
        settings["handles"] = HANDLE_ERROR_UNKNOWN
    if out.get(condition.stdout) is not None:
        settings["out_writes"] = [out[condition.stdout]]
    if err.get(condition.stderr) is not None:
        settings["err_writes"] = [err[condition.stderr]] * 3
    return scenario(data, events=events, **settings)


def seeds():
    for case in cases.CASES:
        yield scenario(case.stdin)
        yield scenario(case.stdin, granule=1)
    for condition in cases.CONDITIONS:
        yield condition_seed(condition)
    typical = b"12\r\nhello\r\n"
    for code_pages in range(CODE_PAGE_SETTINGS):
        yield scenario(b"12\r\nh\xe9llo \xc3\xa9\x80\r\n", code_pages=code_pages)
    # Memory that runs out while a line grows or while it is re-encoded, under limits of
    # several sizes: no reservation at all, or a first commit refused twice, leaves the
    # image's room alone; the smallest reservation; a first commit that gets only the page it
    # needs, with the commits after it refused at once or after a page more.
    limits = [(SPACE_BELOW_FLOOR, 0), (SPACE_AT_FLOOR, 0), (0, refused(1, 2)),
              (0, refused(1, 3, 4)), (0, refused(1, 3, 5, 6)), (SPACE_AT_FLOOR, refused(1))]
    for length in (700, 3500):
        line = b"7\r\n" + b"\xe9" * length + b"\r\n"
        for space, refused_commits in limits:
            yield scenario(line, code_pages=4, space=space, refused_commits=refused_commits)
    # Short and failed writes of the answer and of each report line; a console that counts a
    # short write as complete.
    yield scenario(typical, out_writes=[1])
    yield scenario(typical, code_pages=2, consoles=OUTPUT_CONSOLE, out_writes=[1])
    yield scenario(b"x\r\n", code_pages=3, consoles=ERROR_CONSOLE, err_writes=[3, 3, 3])
    yield scenario(b"x\r\n", err_writes=[TAKE_ALL, 5, TAKE_ALL])
    yield scenario(b"x\r\n", err_writes=[TAKE_ALL, TAKE_ALL, write_failure(6)])
    yield scenario(typical, out_writes=[write_failure(232)], err_writes=[10])
    # Ends of data and failures between the bytes of the number, its line and the text line.
    yield scenario(typical, events=[(1, END_OF_DATA), (2, BROKEN_PIPE)])
    yield scenario(typical, events=[(3, END_OF_DATA), (6, read_failure(112))])
    yield scenario(typical, events=[(9, read_failure(0x10000))])


def main():
    directory = Path(sys.argv[1])
    directory.mkdir(parents=True, exist_ok=True)
    for seed in seeds():
        name = hashlib.sha1(seed).hexdigest()
        (directory / name).write_bytes(seed)


if __name__ == "__main__":
    main()
