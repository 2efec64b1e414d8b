#!/usr/bin/env python3
"""Runs zero end to end, as a user would, and compares what it leaves behind with the cases.

    run_e2e.py --exe PATH [--wine] [--group cases|conditions|console|system-calls|read-errors]
               [--stdin-mode file|pipe] [--read-error-shim PATH]

The same cases run against the Linux port and, with --wine, against the Windows executable.
Exit status 0 when every check passed, 1 when one failed, zero_tools.SKIPPED when the group
cannot run here.
"""

import argparse
import errno
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
from dataclasses import dataclass
from pathlib import Path

import cases as table
from zero_tools import SKIPPED
from zero_tools import report as reports
from zero_tools import wine

ROOT = Path(__file__).resolve().parents[2]

def show(data: bytes | None, limit: int = 100) -> str:
    if data is None:
        return "(not captured)"
    text = repr(data[:limit]) + ("..." if len(data) > limit else "")
    return f"{text} ({len(data)} bytes)"


@dataclass
class Outcome:
    status: int | None  # None: the run timed out and was killed
    stdout: bytes | None
    stderr: bytes | None


class Target:
    """How one executable is started, and what the runs around it need."""

    def __init__(self, exe: Path, name: str, prefix: list[str], timeout: float):
        self.exe = exe
        self.name = name
        self.command = prefix + [str(exe)]
        self.timeout = timeout
        # AddressSanitizer maps its shadow memory at start-up, more than the memory limits of
        # the conditions leave, so a sanitized build cannot run under them.
        self.sanitized = b"__asan_init" in exe.read_bytes()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


class WineTarget(Target):
    """The Windows executable under Wine, in the project's prefix, with one Wine server kept
    up for the whole run (see tools/zero_tools/wine.py)."""

    def __init__(self, exe: Path):
        super().__init__(exe, "windows", ["wine"], timeout=30)
        self.session = wine.session()

    def __enter__(self):
        os.environ.update(self.session.__enter__())
        return self

    def __exit__(self, *exc):
        return self.session.__exit__(*exc)


def wait_until_read(program_end: socket.socket, timeout: float) -> bool:
    """Waits until the program has taken everything queued on its end of the socket."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        queued = struct.unpack("i", fcntl.ioctl(program_end.fileno(), termios.FIONREAD,
                                                b"\0\0\0\0"))[0]
        if queued == 0:
            return True
        time.sleep(0.001)
    return False


def reset(our_end: socket.socket, program_end: socket.socket):
    """Closes our end with unread data in it, which Linux reports to the peer as ECONNRESET."""
    program_end.send(b"z")
    our_end.close()


class Handles:
    """The child's standard handles, set up as a run asks (see cases.py), and what the run does
    around them: our copies of the child's descriptors, closed once it has started; the standard
    descriptors that it starts without; the socket that is reset under it."""

    def __init__(self, scratch: Path):
        self.scratch = scratch
        self.to_close = []
        self.closed_in_child = []
        self.sockets = None  # (our end, the program's end)
        self.pipe_input = None  # what a pipe on standard input carries
        self.stdout_path = None  # the file that standard output goes to

    def keep(self, item):
        self.to_close.append(item)
        return item

    def stdin(self, kind: str, data: bytes | None):
        if kind == "file":
            path = self.scratch / "stdin"
            path.write_bytes(data)
            return self.keep(open(path, "rb"))
        if kind == "pipe":
            self.pipe_input = data
            return subprocess.PIPE
        if kind == "devnull":
            return subprocess.DEVNULL
        if kind == "closed":
            self.closed_in_child.append(0)
            return subprocess.DEVNULL
        if kind == "directory":
            return self.keep(os.open(self.scratch, os.O_RDONLY | os.O_DIRECTORY))
        if kind == "reset":
            self.sockets = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
            if data is None:
                reset(*self.sockets)
            return self.sockets[1].fileno()
        raise ValueError(kind)

    def stdout(self, kind: str):
        if kind == "capture":
            return subprocess.PIPE
        if kind == "file":
            self.stdout_path = self.scratch / "stdout"
            return self.keep(open(self.stdout_path, "wb"))
        if kind == "closed":
            self.closed_in_child.append(1)
            return subprocess.DEVNULL
        if kind == "devfull":
            return self.keep(open("/dev/full", "wb"))
        if kind == "dead-pipe":
            read_end, write_end = os.pipe()
            os.close(read_end)
            return self.keep(write_end)
        raise ValueError(kind)

    def stderr(self, kind: str):
        if kind == "capture":
            return subprocess.PIPE
        if kind == "closed":
            self.closed_in_child.append(2)
            return subprocess.DEVNULL
        if kind == "devfull":
            return self.keep(open("/dev/full", "wb"))
        raise ValueError(kind)

    def start(self, command: list[str], stdin, stdout, stderr) -> subprocess.Popen:
        def close_standard_descriptors():
            for fd in self.closed_in_child:
                os.close(fd)

        process = subprocess.Popen(
            command, stdin=stdin, stdout=stdout, stderr=stderr,
            preexec_fn=close_standard_descriptors if self.closed_in_child else None)
        for item in self.to_close:
            if isinstance(item, int):
                os.close(item)
            else:
                item.close()
        return process

    def deliver(self, process: subprocess.Popen, data: bytes | None, timeout: float) -> bool:
        """Sends the data through the socket and resets it once the program has taken all of
        it; False when the program never took it, and was killed."""
        if self.sockets is None:
            return True
        taken = True
        if data is not None:
            self.sockets[0].sendall(data)
            if not wait_until_read(self.sockets[1], timeout):
                process.kill()
                taken = False
            reset(*self.sockets)
        self.sockets[1].close()
        return taken


def wait_for(process: subprocess.Popen, pipe_input: bytes | None,
             timeout: float) -> tuple[int | None, bytes | None, bytes | None]:
    """The exit status and what the program wrote; the status None when it was killed for
    taking too long."""
    try:
        out, err = process.communicate(input=pipe_input, timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return None, out, err
    return process.returncode, out, err


def run(target: Target, data: bytes | None, stdin: str = "file", stdout: str = "capture",
        stderr: str = "capture", ulimit: str = "") -> Outcome:
    """One run of the program with its standard handles set up as asked (see cases.py), under
    the shell's ulimit options in a subshell when there are any."""
    command = target.command
    if ulimit:
        command = ["sh", "-c", f'ulimit {ulimit} && exec "$@"', "sh"] + command
    with tempfile.TemporaryDirectory(prefix="zero-e2e-") as scratch:
        handles = Handles(Path(scratch))
        process = handles.start(command, handles.stdin(stdin, data), handles.stdout(stdout),
                                handles.stderr(stderr))
        taken = handles.deliver(process, data, target.timeout)
        status, out, err = wait_for(process, handles.pipe_input, target.timeout)
        if handles.stdout_path is not None:
            out = handles.stdout_path.read_bytes()
    return Outcome(status if taken else None, out, err)


class Results:
    """Collects the verdicts of one run of this script and prints them as they come."""

    def __init__(self):
        self.passed = self.failed = self.skipped = 0
        # check number -> (address, name of the run that first showed it)
        self.addresses: dict[int, tuple[str, str]] = {}

    def record(self, name: str, why: str, problems: list[str]):
        if problems:
            self.failed += 1
            print(f"FAIL {name}: {why}")
            for problem in problems:
                print(f"       {problem}")
        else:
            self.passed += 1
            print(f"ok   {name}")

    def skip(self, name: str, why: str):
        self.skipped += 1
        print(f"skip {name}: {why}")

    def compare(self, expect: table.Expect, outcome: Outcome) -> list[str]:
        """What differs between the expectation and the outcome of a run."""
        if outcome.status is None:
            return ["timed out and was killed"]
        problems = []
        if outcome.status != expect.status:
            problems.append(f"exit status {outcome.status}, expected {expect.status}")
        if outcome.stdout is not None and outcome.stdout != expect.stdout:
            problems.append(f"stdout {show(outcome.stdout)}, expected {show(expect.stdout)}")
        if outcome.stderr is None:
            return problems
        if expect.report is None:
            if outcome.stderr:
                problems.append(f"stderr {show(outcome.stderr)}, expected nothing")
            return problems
        report = reports.parse(outcome.stderr)
        if report is None:
            problems.append(f"stderr {show(outcome.stderr, 200)} is not one report")
            return problems
        if report.code != expect.report:
            problems.append(f"report of code {report.code}, expected {expect.report}")
        if expect.walked and not report.walk:
            problems.append("no walk lines; the error was raised below the main sequence")
        elif report.walk and not expect.walked:
            problems.append(f"{len(report.walk)} walk lines; a check of the main sequence has "
                            "none")
        return problems

    def judge(self, condition: table.Condition, target_name: str, outcome: Outcome) -> list[str]:
        """What is wrong with the outcome of a condition on the target, whose known difference
        there, if it has one, replaces the expectation; a difference that no longer shows is
        wrong too, so that KNOWN_DIFFERENCES stays true."""
        expect, difference = table.expectation(condition, target_name)
        problems = self.compare(expect, outcome)
        if difference and problems and not self.compare(condition.expect, outcome):
            problems = [f"the known difference on {target_name} no longer shows: remove it "
                        f"from KNOWN_DIFFERENCES ({difference.why})"]
        if not problems:
            problems = self.note_address(expect.check, outcome, condition.name)
        return problems

    def note_address(self, check: int | None, outcome: Outcome, name: str) -> list[str]:
        """Each check of the main sequence raises its errors at its own, fixed address."""
        report = reports.parse(outcome.stderr or b"")
        if check is None or report is None:
            return []
        address = report.address
        if check in self.addresses:
            seen, where = self.addresses[check]
            if seen != address:
                return [f"check {check} reported at ${address}, but at ${seen} in '{where}'"]
            return []
        for other, (seen, where) in self.addresses.items():
            if seen == address:
                return [f"check {check} reported at ${address}, the address of check {other} "
                        f"in '{where}'"]
        self.addresses[check] = (address, name)
        return []

    def finish(self) -> int:
        if self.addresses:
            shown = ", ".join(f"{check}: ${address}"
                              for check, (address, _) in sorted(self.addresses.items()))
            print(f"addresses of the checks: {shown}")
        summary = f"{self.passed} passed, {self.failed} failed"
        print(summary + (f", {self.skipped} skipped" if self.skipped else ""))
        if self.failed:
            return 1
        return SKIPPED if self.skipped and not self.passed else 0


def run_cases(target: Target, stdin_mode: str, results: Results):
    for case in table.CASES:
        outcome = run(target, case.stdin, stdin=stdin_mode)
        problems = results.compare(case.expect, outcome)
        problems += results.note_address(case.expect.check, outcome, case.name)
        results.record(case.name, case.why, problems)


def run_conditions(target: Target, results: Results):
    for condition in table.CONDITIONS:
        if target.sanitized and ("-v" in condition.ulimit or "-d" in condition.ulimit):
            results.skip(condition.name, "the sanitizers' shadow memory does not fit the limit")
            continue
        expect, difference = table.expectation(condition, target.name)
        if expect is None:
            results.skip(condition.name, f"cannot be set up on {target.name}: {difference.why}")
            continue
        outcome = run(target, condition.data, condition.stdin, condition.stdout,
                      condition.stderr, condition.ulimit)
        results.record(condition.name, condition.why,
                       results.judge(condition, target.name, outcome))


ESCAPE_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b\][^\x07]*\x07")


def run_in_terminal(target: Target, lines: list[bytes], end: bytes = b"") -> tuple[int | None, bytes]:
    """Runs the program on a new pseudo-terminal, types the lines, each ended by Enter, then
    the keys `end`, and returns what it shows."""
    master, slave = pty.openpty()

    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen(target.command, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True, preexec_fn=take_terminal)
    os.close(slave)
    screen = b""
    deadline = time.monotonic() + target.timeout
    if target.name == "windows":
        # Wine's console host switches the terminal to raw mode before it reads keys. Keys
        # typed earlier are cooked by the line discipline (CR becomes LF), which the console
        # reads as Ctrl+J, not Enter.
        while termios.tcgetattr(master)[3] & termios.ICANON and time.monotonic() < deadline:
            time.sleep(0.005)
        # It leaves the terminal's signal keys on, so Ctrl-Z would stop Wine as a job
        # instead of reaching the console as a key.
        attributes = termios.tcgetattr(master)
        attributes[3] &= ~termios.ISIG
        termios.tcsetattr(master, termios.TCSANOW, attributes)
    for line in lines:
        os.write(master, line + b"\r")
    if end:
        os.write(master, end)
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # EIO: every holder of the terminal has gone
                break
            if not chunk:
                break
            screen += chunk
        elif process.poll() is not None:
            break
    os.close(master)
    try:
        status = process.wait(timeout=max(1.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    return status, screen


# The end of input typed once: Ctrl-D on a Linux terminal, Ctrl-Z and Enter on a Windows
# console. A terminal gives 0 bytes to the one read that takes it and waits for the user on the
# next, as a Windows console does; the program keeps a console's end, so typing it once ends
# every reader. Wine's console does not wait again after Ctrl-Z and Enter, so under Wine the run
# shows the keys reaching the program, not the rule.
END_OF_INPUT = {"linux": b"\x04", "windows": b"\x1a\r"}


def check_answer(status: int | None, screen: bytes) -> list[str]:
    text = ESCAPE_SEQUENCE.sub(b"", screen)
    shown_lines = [line for line in re.split(rb"[\r\n]+", text) if line]
    problems = []
    if status is None:
        problems.append(f"no answer; the terminal shows {show(screen, 300)}")
    elif status != 0:
        problems.append(f"exit status {status}, expected 0")
    if b"Runtime error" in text or not shown_lines or shown_lines[-1] != b"0":
        problems.append(f"the terminal shows {show(screen, 300)}, expected the answer 0 last")
    return problems


def run_under_script(target: Target, data: bytes) -> tuple[int | None, bytes]:
    """Runs the program inside `script` with its standard input redirected from a file and its
    output on the terminal, the way a program is fed from a console window; returns the exit
    status and what the terminal shows. The console exists only while an output handle is the
    terminal."""
    with tempfile.TemporaryDirectory(prefix="zero-e2e-") as scratch:
        stdin_path = Path(scratch, "stdin")
        stdin_path.write_bytes(data)
        quoted = " ".join(f"'{part}'" for part in target.command)
        try:
            process = subprocess.run(["script", "-qec", f"{quoted} <'{stdin_path}'", "/dev/null"],
                                     stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=target.timeout * 4)
        except subprocess.TimeoutExpired:
            return None, b""
        return process.returncode, process.stdout


def run_console(target: Target, results: Results):
    # A UTF-8 terminal sends é as two bytes; under Wine the console hands them to the program
    # in code page 437, and the program re-encodes the line into its default code page 1252.
    status, screen = run_in_terminal(target, [b"12", "h\u00e9llo".encode()])
    results.record("terminal", "on a terminal the console paths run: the console's code page "
                   "and a re-encoded line", check_answer(status, screen))

    # Every reader looks at the input after its end; the end typed once holds for all of them.
    for typed, why in [([], "on empty input"), ([b"12"], "behind the number's line")]:
        status, screen = run_in_terminal(target, typed, END_OF_INPUT[target.name])
        results.record(f"end of input typed once {why}",
                       "a console that gave its end is not read again", check_answer(status, screen))

    # With a console under Wine the line is re-encoded from the console's code page, in
    # pieces (the port reports one page and converts nothing): a line of many pieces, of bytes
    # that change in the conversion, still gives the answer.
    line = bytes(range(0x80, 0x100)) * (8 << 12)
    status, screen = run_under_script(target, b"12\r\n" + line + b"\r\n")
    results.record("console with standard input redirected, a line of 8 MiB",
                   "the conversion of a console run goes piece by piece",
                   check_answer(status, screen))


@dataclass
class Call:
    name: str
    fd: int
    data: bytes | None
    count: int | None
    result: int
    line: str


TRACED_CALLS = "read,write,readv,writev,pread64,pwrite64,sendfile,sendfile64,execve"
CALL = re.compile(r'^(?P<name>\w+)\((?P<fd>\d+)(?:, "(?P<data>(?:\\x[0-9a-f]{2})*)"(?:\.\.\.)?, '
                  r'(?P<count>\d+))?.*\) += (?P<result>-?\d+)')


def trace(exe: Path, data: bytes, shell_redirections: str = "") -> tuple[int, list[Call]]:
    """The program's standard-stream system calls, from strace, on `data` as a file."""
    with tempfile.TemporaryDirectory(prefix="zero-e2e-") as scratch:
        stdin_path = Path(scratch, "stdin")
        stdin_path.write_bytes(data)
        log = Path(scratch, "trace")
        command = ["strace", "-qq", "-xx", "-s", "1024", "-e", f"trace={TRACED_CALLS}",
                   "-o", str(log), "--"]
        if shell_redirections:
            command += ["sh", "-c", f'exec "$0" {shell_redirections}', str(exe)]
        else:
            command += [str(exe)]
        with open(stdin_path, "rb") as stdin:
            process = subprocess.run(command, stdin=stdin, capture_output=True, timeout=60)
        lines = log.read_text().splitlines()
    # Only what the program itself does counts, not the shell in front of it.
    starts = [i for i, line in enumerate(lines) if line.startswith("execve(")]
    calls = []
    for line in lines[starts[-1] + 1 if starts else 0:]:
        match = CALL.match(line)
        if not match or int(match["fd"]) > 2:
            continue
        payload = match["data"]
        data = bytes.fromhex(payload.replace("\\x", "")) if payload is not None else None
        count = int(match["count"]) if match["count"] else None
        calls.append(Call(match["name"], int(match["fd"]), data, count, int(match["result"]),
                          " ".join(line.split())))
    return process.returncode, calls


STACK_MAPPING = re.compile(r"^mmap2\([^,]*, (?P<size>\d+), PROT_READ\|PROT_WRITE, "
                           r"MAP_PRIVATE\|MAP_ANONYMOUS\|MAP_NORESERVE, -1, 0\) += "
                           r"(?P<result>\S+)")


def stack_mappings(exe: Path, data: bytes, ulimit: str) -> list[tuple[int, bool]]:
    """The readable and writable MAP_NORESERVE mappings the program asks for under the shell's
    ulimit options, from strace, on `data` as a file: each size, and whether it was granted."""
    with tempfile.TemporaryDirectory(prefix="zero-e2e-") as scratch:
        stdin_path = Path(scratch, "stdin")
        stdin_path.write_bytes(data)
        log = Path(scratch, "trace")
        command = ["strace", "-qq", "-e", "trace=mmap2,execve", "-o", str(log), "--",
                   "sh", "-c", f'ulimit {ulimit} && exec "$0"', str(exe)]
        with open(stdin_path, "rb") as stdin:
            subprocess.run(command, stdin=stdin, capture_output=True, timeout=60)
        lines = log.read_text().splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith("execve(")]
    found = [STACK_MAPPING.match(line) for line in lines[starts[-1] + 1 if starts else 0:]]
    return [(int(m["size"]), not m["result"].startswith("-")) for m in found if m]


def strace_works() -> str | None:
    if not shutil.which("strace"):
        return "strace is not installed (scripts/setup installs it)"
    probe = subprocess.run(["strace", "-o", "/dev/null", "true"], capture_output=True)
    if probe.returncode != 0:
        return f"strace cannot trace here: {probe.stderr.decode(errors='replace').strip()}"
    return None


def run_system_calls(target: Target, results: Results):
    problem = strace_works()
    if problem:
        results.skip("system calls", problem)
        return

    typical = b"12\r\nhello\r\n"
    status, calls = trace(target.exe, typical)
    reads = [c for c in calls if c.fd == 0]
    writes = [c for c in calls if c.fd == 1]
    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    if not reads or any(c.name != "read" or c.count != 256 for c in reads):
        problems.append("standard input is read other than in reads of 256 bytes: "
                        + "; ".join(c.line for c in reads))
    elif b"".join(c.data for c in reads) != typical:
        problems.append("the reads did not take the input as it is")
    if [(c.name, c.data, c.result) for c in writes] != [("write", b"0\r\n", 3)]:
        problems.append("standard output is not one write of 0 CR LF: "
                        + "; ".join(c.line for c in writes))
    problems += [f"standard error touched: {c.line}" for c in calls if c.fd == 2]
    results.record("system calls of a typical run",
                   "reads of 256 bytes, the answer in one write, nothing on standard error",
                   problems)

    status, calls = trace(target.exe, b"x\r\n")
    lines = [c for c in calls if c.fd == 2]
    problems = []
    if status != 106:
        problems.append(f"exit status {status}")
    if (any(c.name != "write" or c.result != len(c.data) or not c.data.endswith(b"\r\n")
            for c in lines) or len(lines) != 3
            or reports.parse(b"".join(c.data for c in lines)) is None):
        problems.append("the report is not three writes of one line each: "
                        + "; ".join(c.line for c in lines))
    problems += [f"standard output touched: {c.line}" for c in calls if c.fd == 1]
    results.record("system calls of a report",
                   "each report line reaches standard error at once, in its own write", problems)

    status, calls = trace(target.exe, typical, ">&- 2>&-")
    written = [c for c in calls if c.name.startswith(("write", "pwrite", "send")) and c.result >= 0]
    problems = []
    if status != 101:
        problems.append(f"exit status {status}, expected 101")
    problems += [f"a write went through: {c.line}" for c in written]
    results.record("system calls with stdout and stderr closed",
                   "every write fails, nothing lands on a descriptor opened in their place",
                   problems)

    if target.sanitized:
        results.skip("the stack's mappings under a limit",
                     "the sanitizers' shadow memory does not fit the limit")
        return
    stacks = stack_mappings(target.exe, typical, "-v 8192")
    expected = [(64 << 20, False), (512 << 10, True)]
    results.record("the stack's mappings under an address-space limit of 8 MiB",
                   "the whole stack is refused, then its share is asked for: a sixteenth of "
                   "the limit, without a refused step on the way",
                   [] if stacks == expected else [f"mappings {stacks}, expected {expected}"])


def waiting_for_input(pid: int, timeout: float) -> bool:
    """Whether the process sleeps, as it does in its read of a pipe that holds nothing yet."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return False
        if state == "S":
            return True
        time.sleep(0.01)
    return False


def run_signals_from_outside(target: Target, results: Results):
    """A fault signal that another process sends is no fault of the program: the run ends by
    the signal, as it would without the fault filter, and writes no report."""
    for name in ("SIGSEGV", "SIGBUS", "SIGILL", "SIGFPE", "SIGTRAP"):
        number = getattr(signal, name)
        process = subprocess.Popen([str(target.exe)], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        problems = []
        if not waiting_for_input(process.pid, 10):
            problems.append("the program never waited for its input")
        process.send_signal(number)
        try:
            stdout, stderr = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            stdout, stderr = process.communicate()
            problems.append("the program went on after the signal")
        if process.returncode != -number:
            problems.append(f"exit status {process.returncode}, expected death by {name}")
        if stdout or stderr:
            problems.append(f"it wrote {show(stdout)} and {show(stderr)}")
        results.record(f"{name} sent with kill", "a signal from outside is not a fault", problems)


# Wine's own 32-bit loader, which `wine` runs through a shell script: the shim is 32-bit, and
# the 64-bit shell would complain on standard error that it cannot load it.
WINE_LOADER = Path("/usr/lib/wine/wine")


def errno_rows() -> list[tuple[int, str, int | None, str]]:
    """Every errno from 1 to LAST_ERRNO: its number, name, expected code and why."""
    listed = {getattr(errno, row.errno): row for row in table.ERRNO_ROWS}
    rows = []
    for number in range(1, table.LAST_ERRNO + 1):
        if number in listed:
            row = listed[number]
            rows.append((number, row.errno, row.code, row.why))
        elif number in errno.errorcode:
            rows.append((number, errno.errorcode[number], table.GENERAL_FAILURE,
                         "any other errno: a general failure (31)"))
    return rows


def run_read_errors(target: Target, results: Results, shim: Path | None):
    """Each errno injected into the program's first read of standard input, by strace into
    the port and by the preloaded shim under Wine, must end the run with the code of the row."""
    if target.name == "linux":
        problem = strace_works()
    elif shim is None or not shim.is_file():
        problem = f"the read-error shim {shim} has not been built"
    elif not WINE_LOADER.is_file():
        problem = f"Wine's loader {WINE_LOADER} is missing"
    else:
        problem = None
    if problem:
        results.skip("read errors", problem)
        return
    with tempfile.TemporaryDirectory(prefix="zero-e2e-") as scratch:
        stdin_path = Path(scratch, "stdin")
        stdin_path.write_bytes(b"12\r\nhello\r\n")
        for number, name, code, why in errno_rows():
            if target.name == "linux":
                command = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=read",
                           "-e", f"inject=read:error={number}:when=1", "--", str(target.exe)]
                environment = None
            else:
                command = [str(WINE_LOADER), str(target.exe)]
                environment = {**os.environ, "LD_PRELOAD": str(shim),
                               "ZERO_FAIL_FIRST_READ": str(number)}
            with open(stdin_path, "rb") as stdin:
                process = subprocess.run(command, stdin=stdin, capture_output=True, timeout=60,
                                         env=environment)
            outcome = Outcome(process.returncode, process.stdout, process.stderr)
            # An exit status keeps the low 8 bits of the code; the report has it whole.
            rule = (table.ANSWERED if code is None
                    else table.Expect(status=code & 0xFF, report=code, check=1))
            condition = table.Condition(f"read fails with {name}", rule, why)
            shown = "answers" if code is None else f"code {code}"
            results.record(f"read fails with {name} ({number})", f"{why}: {shown}",
                           results.judge(condition, target.name, outcome))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, type=Path, help="the executable under test")
    parser.add_argument("--wine", action="store_true", help="run a Windows executable under Wine")
    parser.add_argument("--group", default="cases",
                        choices=["cases", "conditions", "console", "system-calls",
                                 "read-errors"])
    parser.add_argument("--stdin-mode", default="file", choices=["file", "pipe"],
                        help="how the cases' input reaches the program")
    parser.add_argument("--read-error-shim", type=Path,
                        help="the preloaded shim that fails the first read under Wine")
    args = parser.parse_args()
    exe = args.exe.resolve()
    if not exe.is_file():
        if args.wine:
            print(f"skipped: {exe} has not been built (cmake --build --preset windows)")
            return SKIPPED
        print(f"{exe} does not exist; build it first")
        return 1
    if args.wine and wine.missing():
        print(f"skipped: {wine.missing()}")
        return SKIPPED

    results = Results()
    target = WineTarget(exe) if args.wine else Target(exe, "linux", [], timeout=20)
    if args.group == "system-calls" and args.wine:
        parser.error("system calls are traced on the Linux port only")
    with target:
        if args.group == "cases":
            run_cases(target, args.stdin_mode, results)
        elif args.group == "conditions":
            run_conditions(target, results)
        elif args.group == "console":
            run_console(target, results)
        elif args.group == "read-errors":
            run_read_errors(target, results, args.read_error_shim)
        else:
            run_system_calls(target, results)
            run_signals_from_outside(target, results)
    return results.finish()


if __name__ == "__main__":
    sys.exit(main())
