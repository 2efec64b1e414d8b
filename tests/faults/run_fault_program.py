#!/usr/bin/env python3
"""Runs one fault program and checks its exit status, its report and its standard output, where
the program announces the addresses the report must name. Exits with zero_tools.SKIPPED when a
Windows program has not been built or Wine is missing.

A Linux program can also be run under conditions a parent may set up for it, which must not
change the outcome: --blocked-signals blocks the five fault signals before the exec (the mask
is inherited), --limit sets a resource limit as `ulimit` would, hard and soft (stack=8192,
stack=unlimited, address-space=200, data=100, in KiB; given more than once, each of them), and
--refuse-memory-reads makes every process_vm_readv fail with EPERM, as a seccomp profile
would, by strace's fault injection (skipped without strace)."""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path

from zero_tools import SKIPPED
from zero_tools import report as reports
from zero_tools import wine

# The fault end of a process: killed by the signal on Linux; under Wine the launcher dies by the
# same signal when the system gives up on the faulting thread.
SYSTEM_END = "system"


@dataclass
class Case:
    exit: object  # the exit status, or SYSTEM_END
    report: object  # the run-time error code of the report, or None for no report at all
    why: str
    # "announced": the walk lines are exactly those the program announced. "any": only the
    # report's shape is checked after its first two lines: the error was raised in a frame
    # that the cleanup code has since written over, so the walk reads whatever lies there.
    walk: str = "announced"
    markers: list = field(default_factory=list)  # the other stdout lines, in order
    stdin: bytes = b""

CASES = {
    "null_call": Case(
        216, None, "the fault address 0 is no error address: exit status only"),
    "null_call_in_cleanup_frame": Case(
        217, 217, "the cleanup runs, then no error address is left: 217 at finish_unwind",
        walk="any", markers=["cleanup ran"]),
    "access_violation": Case(
        216, 216, "two routines below the body: the five-line report"),
    "integer_divide_by_zero": Case(200, 200, "divide error"),
    "x87_invalid_operation": Case(207, 207, "0/0, unmasked by the start-up's reset"),
    "x87_zero_divide": Case(200, 200, "1/0, unmasked by the start-up's reset"),
    "x87_overflow": Case(205, 205, "2^20000, unmasked by the start-up's reset"),
    "vector_zero_divide": Case(
        217, 217, "Windows raises STATUS_FLOAT_MULTIPLE_TRAPS for any vector-unit error"),
    "integer_overflow": Case(215, 215, "INTO is a trap: the report names the point behind it"),
    "privileged_instruction": Case(218, 218, "HLT"),
    "breakpoint": Case(255, 255, "INT3 has no error severity; named at the INT3 itself"),
    "illegal_instruction": Case(216, 216, "UD2 outside the vector-unit probe"),
    "x87_fault_resets_floating_point": Case(
        200, 200, "the fault path loads the defaults before the cleanup code runs",
        walk="any",
        markers=["x87 control $00001332", "x87 flags $00000000", "vector control $00001900"]),
    "integer_overflow_keeps_floating_point": Case(
        215, 215, "215 leaves the floating-point state as the fault found it",
        walk="any",
        markers=["x87 control $00001232", "x87 flags $00000020", "vector control $00001F80"]),
    "stack_overflow": Case(
        202, 202, "the guard below the stack gives room enough for the report", walk="any"),
    "faults_pile_up": Case(
        SYSTEM_END, None, "resume_after_fault cannot push: 16 faults pile up, the 17th ends "
        "the process (under Wine the system cannot even deliver the first)"),
    "memory_exhausted_in_read_text_line": Case(
        203, 203, "the UTF-16 temporary is released on the way out", walk="any",
        markers=["temporary released"], stdin=b"x" * 200 + b"\r\n"),
    "memory_exhausted_while_unwinding": Case(
        217, 203, "no room for the UnwindEntry: the inner error's report, exit 217, "
        "no cleanup", walk="any"),
    "fault_during_walk": Case(
        200, 200, "a fault in the walk's first line ends the walk; the exit status stays"),
    "corrupted_frame_chain": Case(
        216, 216, "a link whose caller lies below it ends the walk"),
}

# The table of cases (table/fault_cases.cpp): each instruction that only the kernel may run,
# and x87 errors raised while the flag of an earlier, masked exception is still set. The
# start-up masks the denormal-operand, underflow and precision exceptions.
CASES.update({
    "privileged_cli": Case(218, 218, "CLI"),
    "privileged_sti": Case(218, 218, "STI"),
    "privileged_in_immediate_byte": Case(218, 218, "IN AL, imm8"),
    "privileged_in_immediate_dword": Case(218, 218, "IN EAX, imm8"),
    "privileged_out_immediate_byte": Case(218, 218, "OUT imm8, AL"),
    "privileged_out_immediate_dword": Case(218, 218, "OUT imm8, EAX"),
    "privileged_in_dx_byte": Case(218, 218, "IN AL, DX"),
    "privileged_in_dx_dword": Case(218, 218, "IN EAX, DX"),
    "privileged_in_dx_word": Case(218, 218, "IN AX, DX: the operand-size prefix is skipped"),
    "privileged_out_dx_byte": Case(218, 218, "OUT DX, AL"),
    "privileged_out_dx_dword": Case(218, 218, "OUT DX, EAX"),
    "privileged_insb": Case(218, 218, "INSB"),
    "privileged_insd": Case(218, 218, "INSD"),
    "privileged_outsb": Case(218, 218, "OUTSB"),
    "privileged_outsd": Case(218, 218, "OUTSD"),
    "privileged_rep_outsb": Case(218, 218, "REP OUTSB: the REP prefix is skipped"),
    "privileged_clts": Case(218, 218, "CLTS"),
    "privileged_invd": Case(218, 218, "INVD"),
    "privileged_wbinvd": Case(218, 218, "WBINVD"),
    "privileged_mov_from_cr0": Case(218, 218, "MOV EAX, CR0"),
    "privileged_mov_to_cr0": Case(218, 218, "MOV CR0, EAX"),
    "privileged_mov_from_dr7": Case(218, 218, "MOV EAX, DR7"),
    "privileged_mov_to_dr7": Case(218, 218, "MOV DR7, EAX"),
    "privileged_wrmsr": Case(218, 218, "WRMSR"),
    "privileged_rdmsr": Case(218, 218, "RDMSR"),
    "misaligned_movaps": Case(
        216, 216, "a general-protection fault of an instruction anyone may run: MOVAPS from "
        "an address that is not aligned is an access violation"),
    "x87_zero_divide_after_underflow": Case(
        200, 200, "1/0 with the masked underflow's UE and PE set",
        markers=["leftover x87 flags $00000030"]),
    "x87_zero_divide_after_denormal_operand": Case(
        200, 200, "1/0 with the masked DE set, which the order of the flags tests first",
        markers=["leftover x87 flags $00000002"]),
    "x87_overflow_after_denormal_operand": Case(
        205, 205, "2^20000 with the masked DE set", markers=["leftover x87 flags $00000002"]),
    "x87_overflow_after_masked_zero_divide": Case(
        205, 205, "2^20000 with ZE set by a 1/0 under a control word that masks it too",
        markers=["leftover x87 flags $00000004"]),
})

# What a Windows program gives under Wine where that differs from what Windows gives, checked in
# place of the case there. Windows raises STATUS_PRIVILEGED_INSTRUCTION for each instruction
# that only the kernel may run. Wine tells them from other general-protection faults by the
# instruction's bytes too, but of the two-byte opcodes it knows only the moves to and from the
# control and debug registers: the others give its access violation, 216. The port gives 218.
KNOWN_WINE_DIFFERENCES = {
    name: Case(216, 216, f"{what}: Wine does not know it for a privileged instruction")
    for name, what in [("privileged_clts", "CLTS"), ("privileged_invd", "INVD"),
                       ("privileged_wbinvd", "WBINVD"), ("privileged_wrmsr", "WRMSR"),
                       ("privileged_rdmsr", "RDMSR")]
}

def expected_lines(stdout_lines):
    """Splits what the program announced into the fault address, the walk lines and the rest."""
    fault, walk, markers = None, [], []
    for line in stdout_lines:
        if line.startswith("fault $"):
            fault = line[len("fault $"):]
        elif line.startswith("walk $"):
            walk.append(line[len("walk $"):])
        else:
            markers.append(line)
    return fault, walk, markers


def check_report(case, stderr, fault, walk):
    """Returns the problems found in the report, as text."""
    if case.report is None:
        return [] if stderr == b"" else [f"expected no report, got {stderr!r}"]
    report = reports.parse(stderr)
    if report is None:
        return [f"standard error {stderr!r} is not one report"]
    problems = []
    if report.code != case.report:
        problems.append(f"a report of {report.code}, expected {case.report}")
    if fault is not None and report.address != fault:
        problems.append(f"the report names {report.address}, the fault was at {fault}")
    if case.walk == "announced":
        if report.walk != walk:
            problems.append(f"walk {report.walk!r}, expected {walk!r}")
    elif len(report.walk) > 9:
        problems.append(f"{len(report.walk)} walk lines, at most 9 expected")
    return problems


def check_exit(case, status):
    if case.exit == SYSTEM_END:
        # Killed by the signal, directly or through the Wine launcher's shell convention.
        if status in (-11, 128 + 11):
            return []
        return [f"exit status {status}, expected the system's end by SIGSEGV"]
    return [] if status == case.exit else [f"exit status {status}, expected {case.exit}"]


FAULT_SIGNALS = {signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGTRAP}
LIMITS = {"stack": resource.RLIMIT_STACK, "address-space": resource.RLIMIT_AS,
          "data": resource.RLIMIT_DATA}


def parse_limit(text):
    """"stack=8192" as (RLIMIT_STACK, bytes); "unlimited" as RLIM_INFINITY. As ulimit sets it,
    the hard limit too."""
    name, _, value = text.partition("=")
    if name not in LIMITS or not value:
        raise argparse.ArgumentTypeError(f"{text}: expected {'|'.join(LIMITS)}=KiB")
    amount = resource.RLIM_INFINITY if value == "unlimited" else int(value) * 1024
    return LIMITS[name], amount


def parent_set_up(arguments):
    """What the parent does between fork and exec."""
    def set_up():
        if arguments.blocked_signals:
            signal.pthread_sigmask(signal.SIG_BLOCK, FAULT_SIGNALS)
        for limit, amount in arguments.limit:
            resource.setrlimit(limit, (amount, amount))
    return set_up


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=["linux", "windows"], required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--blocked-signals", action="store_true")
    parser.add_argument("--limit", type=parse_limit, action="append", default=[])
    parser.add_argument("--refuse-memory-reads", action="store_true")
    arguments = parser.parse_args()

    name = os.path.basename(arguments.program)
    name = name[:-4] if name.endswith(".exe") else name
    case = CASES.get(name)
    if case is None:
        print(f"{name}: no expectations for this program")
        return 1
    if arguments.target == "windows":
        case = KNOWN_WINE_DIFFERENCES.get(name, case)
    if not os.path.exists(arguments.program):
        if arguments.target == "windows":
            print(f"skipped: {arguments.program} is not built (cmake --build --preset windows)")
            return SKIPPED
        print(f"{arguments.program} is not built")
        return 1
    if arguments.target == "windows" and wine.missing():
        print(f"skipped: {wine.missing()}")
        return SKIPPED

    if arguments.target == "linux":
        command = [arguments.program]
        if arguments.refuse_memory_reads:
            if not shutil.which("strace"):
                print("skipped: strace is not installed (scripts/setup installs it)")
                return SKIPPED
            command = ["strace", "-qq", "-o", "/dev/null",
                       "-e", "trace=process_vm_readv",
                       "-e", "inject=process_vm_readv:error=EPERM", "--"] + command
        result = subprocess.run(command, input=case.stdin, capture_output=True, timeout=50,
                                preexec_fn=parent_set_up(arguments))
    else:
        with wine.session() as environment:
            result = subprocess.run(["wine", arguments.program], input=case.stdin,
                                    capture_output=True, timeout=50, env=environment)
    stdout_lines = result.stdout.decode("latin-1").split("\r\n")
    if stdout_lines and stdout_lines[-1] == "":
        stdout_lines.pop()
    fault, walk, markers = expected_lines(stdout_lines)

    problems = check_exit(case, result.returncode)
    problems += check_report(case, result.stderr, fault, walk)
    if markers != case.markers:
        problems.append(f"standard output {markers!r}, expected {case.markers!r}")

    print(f"{name} on {arguments.target}: {case.why}")
    print(f"exit status {result.returncode}")
    print("standard output:", result.stdout)
    print("standard error:", result.stderr)
    for problem in problems:
        print("FAILED:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
