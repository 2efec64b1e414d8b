#!/usr/bin/env python3
"""Measures zero against the programs a user would write instead, side by side in one run.

Run as bench/run, which puts the project's Python package (tools/zero_tools) on PYTHONPATH.
It builds the peers into build/bench/, then measures build/linux/zero and each peer on the
typical input (12 CR LF hello CR LF) and on a 64 MiB second line, and build/windows/zero.exe
under Wine beside a Windows floor, with the KERNEL32 calls of Wine's relay trace. It prints a
markdown table of figures and ratios zero/peer (lower is better) and one of the targets on
standard output, ending with one summary line; progress goes to standard error.
bench/README.md says what each row means and how long a run took.
"""

import argparse
import collections
import datetime
import gc
import glob
import math
import os
import platform
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass, field

from zero_tools import wine as wine_setup

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
ANSWER = b"0\r\n"
TYPICAL_INPUT = b"12\r\nhello\r\n"
LONG_LINE_BYTES = 64 << 20
BLOCK = 256

# Every Linux subject runs with this environment and no other, so that the counts are the same
# on any machine and from any shell: a C library's start-up pays for each variable (glibc's
# reads every byte of each one), and the peers look up the locale's variables.
# The tools are named by their full paths, found before, so nothing here needs PATH.
SUBJECT_ENVIRONMENT = {"LANG": "C.UTF-8"}

LINUX_FREESTANDING = ["-m32", "-O2", "-static", "-nostdlib", "-ffreestanding", "-fno-pie",
                      "-no-pie", "-fno-stack-protector", "-fno-asynchronous-unwind-tables",
                      "-Wall", "-Wextra", "-s"]
WINDOWS_FREESTANDING = ["-O2", "-ffreestanding", "-fno-stack-protector",
                        "-fno-asynchronous-unwind-tables", "-Wall", "-Wextra",
                        "-nostdlib", "-nostartfiles", "-Wl,-e,_floor_entry",
                        "-Wl,--subsystem,console", "-Wl,--disable-dynamicbase",
                        "-Wl,--disable-reloc-section", "-s"]

# Each built program: (file in build/bench/, source under bench/, compiler, flags, libraries).
# The floors and the probes share the headers of peers/: the floor's job and the Linux frame.
PROGRAMS = [
    ("c-stdio", "peers/c_stdio.c", "gcc", ["-m32", "-O2", "-s"], []),
    ("c-stdio-static", "peers/c_stdio.c", "gcc", ["-m32", "-O2", "-static", "-s"], []),
    ("cxx-iostreams", "peers/cxx_iostreams.cpp", "g++", ["-m32", "-O2", "-s"], []),
    ("linux-floor", "peers/linux_floor.c", "gcc", LINUX_FREESTANDING, []),
    ("keeping-floor", "peers/keeping_floor.c", "gcc", LINUX_FREESTANDING, []),
    ("peak-rss", "tools/peak_rss.c", "gcc", LINUX_FREESTANDING, []),
    ("windows-floor.exe", "peers/windows_floor.c", "i686-w64-mingw32-gcc", WINDOWS_FREESTANDING,
     ["-lkernel32"]),
    # The probes of --explain.
    ("glibc-floor", "probes/glibc_floor.c", "gcc", ["-m32", "-O2", "-static", "-s"], []),
    ("cpuid-floor", "probes/cpuid_floor.c", "gcc", LINUX_FREESTANDING, []),
    ("os-calls-floor", "probes/os_calls_floor.c", "gcc", LINUX_FREESTANDING, []),
]

# The conversion of a long line on a Windows console: 8 MiB of one byte at each page, against
# 8 MiB of `a`. At 932 and 936 one byte of each kind: a lead byte, a high byte that is a
# character of its own, one that is none at all, the last one; the slowest is shown.
CONSOLE_LINE_BYTES = 8 << 20
CONSOLE_BYTES = {65001: [0x80], 932: [0x81, 0x80, 0xA1, 0xFD, 0xFF], 936: [0x81, 0x80, 0xFF]}
CONSOLE_RATIO_TARGET = 2.0

# The calls of a line just past one conversion piece (64 KiB and 4 bytes) on a console, counted
# in Wine's relay trace: at a single-byte page and at a double-byte one.
PIECES_LINE_BYTES = (64 << 10) + 5
PIECES_PAGES = [437, 932]

# The targets: each a line that a printed figure must stay on this side of.
TARGET_TYPICAL_CALLS = 12
TARGET_TYPICAL_FLOOR = 1.15
TARGET_TYPICAL_C = 0.30
TARGET_TYPICAL_C_STATIC = 0.40
TARGET_TYPICAL_INSTRUCTIONS = 3_800
TARGET_LONG_KEEPING_FLOOR = 1.0
TARGET_LONG_READS = -(-LONG_LINE_BYTES // BLOCK) + 1  # each 256 bytes, and the end of the line
TARGET_LONG_RSS_KIB = LONG_LINE_BYTES // 1024
TARGET_PORT_BYTES = 32 << 10
TARGET_EXE_BYTES = 32 << 10
TARGET_EXE_WINDOWS_FLOOR = 1.0
TARGET_PIECES_CONVERSIONS = 8

# A program against itself, the A/A check: its median ratio, as printed, within this of 1.00.
AA_TOLERANCE = 0.03

STARTED = time.monotonic()


def say(*words):
    print(f"[{time.monotonic() - STARTED:5.0f} s]", *words, file=sys.stderr, flush=True)


@dataclass
class Subject:
    key: str
    label: str
    argv: list
    path: str
    times: list = field(default_factory=list)


# ---------------------------------------------------------------- options


def parse_options():
    parser = argparse.ArgumentParser(
        prog="bench/run", description=__doc__.splitlines()[0],
        epilog="Each target's verdict is decided on the figure as printed. The first run also "
               "creates the Wine prefix (build/linux/wine). bench/README.md holds the figures "
               "of this tree and how long its runs took.")
    parser.add_argument("--zero", default=os.path.join(ROOT, "build/linux/zero"),
                        help="the Linux executable (default build/linux/zero)")
    parser.add_argument("--zero-exe", default=os.path.join(ROOT, "build/windows/zero.exe"),
                        help="the Windows executable (default build/windows/zero.exe)")
    parser.add_argument("--rounds", type=int, default=2000,
                        help="timed rounds on the typical input (default 2000)")
    parser.add_argument("--long-rounds", type=int, default=11,
                        help="timed rounds on the 64 MiB line (default 11)")
    parser.add_argument("--wine-rounds", type=int, default=100,
                        help="timed rounds under Wine (default 100)")
    parser.add_argument("--console-rounds", type=int, default=7,
                        help="timed rounds of the 8 MiB lines on a console under Wine "
                             "(default 7)")
    parser.add_argument("--quick", action="store_true",
                        help="a short run: 300 typical, 3 long, 30 Wine and 3 console rounds")
    parser.add_argument("--explain", action="store_true",
                        help="also run the probes that show where the time goes")
    parser.add_argument("--out", default=os.path.join(ROOT, "build/bench"),
                        help="where the peers, inputs and profiles go (default build/bench)")
    options = parser.parse_args()
    if options.quick:
        options.rounds, options.long_rounds, options.wine_rounds = 300, 3, 30
        options.console_rounds = 3
    options.out = os.path.abspath(options.out)
    # Only the default executables are built when missing; another one must exist.
    options.build_missing = {"linux": options.zero == parser.get_default("zero"),
                             "windows": options.zero_exe == parser.get_default("zero_exe")}
    options.zero = os.path.abspath(options.zero)
    options.zero_exe = os.path.abspath(options.zero_exe)
    return options


# ---------------------------------------------------------------- set-up


def set_up():
    """What the run needs comes from the project's own set-up."""
    result = subprocess.run([os.path.join(ROOT, "scripts", "setup")], stdin=subprocess.DEVNULL,
                            stdout=sys.stderr, stderr=sys.stderr)
    if result.returncode != 0:
        sys.exit("bench/run: scripts/setup failed")


def build_product(preset, path):
    """Builds the product with its preset when the default executable is not there yet."""
    say(f"building {os.path.relpath(path, ROOT)} with preset {preset}")
    quiet = {"stdout": sys.stderr, "stderr": sys.stderr, "cwd": ROOT}
    subprocess.run(["cmake", "--preset", preset], check=True, **quiet)
    subprocess.run(["cmake", "--build", "--preset", preset, "--target", "zero"], check=True, **quiet)


def build_programs(out):
    os.makedirs(out, exist_ok=True)
    built = {}
    headers = glob.glob(os.path.join(BENCH, "peers", "*.h"))
    for name, source, compiler, flags, libraries in PROGRAMS:
        target = os.path.join(out, name)
        source_path = os.path.join(BENCH, source)
        sources = [source_path, __file__, *headers]
        if (not os.path.exists(target)
                or any(os.path.getmtime(target) < os.path.getmtime(path) for path in sources)):
            say(f"building {os.path.relpath(target, ROOT)}")
            subprocess.run([compiler, *flags, "-o", target, source_path, *libraries],
                           check=True, stdout=sys.stderr)
        built[name] = target
    return built


def fresh_copies(out, paths):
    """Copies each executable into build/bench/subjects/ in one go and returns the copies.

    How a file came into the page cache changes what exec costs: a static executable as its
    linker wrote it starts about 8% slower than a copy of the same bytes. Measuring copies made
    the same way gives every subject the same history.
    """
    folder = os.path.join(out, "subjects")
    os.makedirs(folder, exist_ok=True)
    copies = {}
    for name, path in paths.items():
        copy = os.path.join(folder, name)
        if os.path.exists(copy):
            os.remove(copy)
        shutil.copyfile(path, copy)
        shutil.copymode(path, copy)
        copies[name] = copy
    return copies


def make_inputs(out):
    typical = os.path.join(out, "typical.txt")
    with open(typical, "wb") as file:
        file.write(TYPICAL_INPUT)
    long_line = os.path.join(out, "long-line.txt")
    long_size = 4 + LONG_LINE_BYTES + 2
    if not os.path.exists(long_line) or os.path.getsize(long_line) != long_size:
        say(f"writing {os.path.relpath(long_line, ROOT)}")
        with open(long_line, "wb") as file:
            file.write(b"12\r\n")
            chunk = b"a" * (1 << 20)
            for _ in range(LONG_LINE_BYTES // len(chunk)):
                file.write(chunk)
            file.write(b"\r\n")
    return typical, long_line


@dataclass
class Bench:
    """What every measurement takes: the folder, the inputs, the fresh copies of the programs."""
    out: str
    typical: str
    long_line: str
    built: dict
    environment: dict


def prepare(options):
    """Sets up the machine, builds what is missing and copies every program afresh."""
    set_up()
    for preset, path in (("linux", options.zero), ("windows", options.zero_exe)):
        if not os.path.exists(path) and options.build_missing[preset]:
            build_product(preset, path)
        if not os.path.exists(path):
            sys.exit(f"bench/run: {path} does not exist")
    built = build_programs(options.out)
    typical, long_line = make_inputs(options.out)
    copies = fresh_copies(options.out,
                          {**built, "zero": options.zero, "zero.exe": options.zero_exe})
    return Bench(options.out, typical, long_line, copies, dict(SUBJECT_ENVIRONMENT))


@dataclass
class LinuxSubjects:
    """The port and its peers; the floor runs a second time as its own A/A partner."""
    zero: Subject
    peers: list
    floor_again: Subject

    def all(self):
        return [self.zero, *self.peers]

    def peer(self, key):
        return next(s for s in self.peers if s.key == key)


def linux_subjects(built):
    def subject(key, label, name):
        return Subject(key, label, [built[name]], built[name])

    peers = [subject("c", "C stdio", "c-stdio"),
             subject("c-static", "C stdio static", "c-stdio-static"),
             subject("cxx", "C++ iostreams", "cxx-iostreams"),
             subject("floor", "floor", "linux-floor"),
             subject("keeping", "keeping floor", "keeping-floor")]
    return LinuxSubjects(subject("zero", "zero", "zero"), peers,
                         subject("floor-again", "floor (A/A)", "linux-floor"))


# ---------------------------------------------------------------- measuring


def spawn_and_reap(argv, environment, actions):
    """One whole process, from posix_spawn to reaping it; returns (ns, wait status)."""
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions)
    _, status, _ = os.wait4(pid, 0)
    return time.perf_counter_ns() - start, status


def check_answer(subject, input_path, environment):
    """Runs the subject once with standard output to a pipe: the answer must be 0 CR LF."""
    read_end, write_end = os.pipe()
    with open(input_path, "rb") as source, open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0),
                   (os.POSIX_SPAWN_DUP2, write_end, 1),
                   (os.POSIX_SPAWN_DUP2, null.fileno(), 2)]
        _, status = spawn_and_reap(subject.argv, environment, actions)
    os.close(write_end)
    # The child is gone; what it wrote is in the pipe. Wine's helpers may still hold the write
    # end, so read what is there instead of waiting for the end.
    os.set_blocking(read_end, False)
    try:
        output = os.read(read_end, 64)
    except BlockingIOError:
        output = b""
    os.close(read_end)
    if status != 0 or output != ANSWER:
        sys.exit(f"bench/run: {subject.label} on {os.path.basename(input_path)} wrote "
                 f"{output!r} with wait status {status}, not {ANSWER!r} and 0")


def time_rounds(subjects, input_path, rounds, warm_up, environment):
    """Every subject once per round, in a freshly shuffled order; stores each subject's times."""
    shuffler = random.Random(0x5EED)
    with open(input_path, "rb") as source, open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0),
                   (os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                   (os.POSIX_SPAWN_DUP2, null.fileno(), 2)]
        order = list(subjects)
        for subject in subjects:
            subject.times = []
        gc.disable()
        try:
            for round_number in range(warm_up + rounds):
                shuffler.shuffle(order)
                for subject in order:
                    # The children share the file's offset with us, so each starts at 0.
                    os.lseek(source.fileno(), 0, os.SEEK_SET)
                    elapsed, status = spawn_and_reap(subject.argv, environment, actions)
                    if status != 0:
                        sys.exit(f"bench/run: {subject.label} ended with wait status {status}")
                    if round_number >= warm_up:
                        subject.times.append(elapsed)
        finally:
            gc.enable()


@dataclass
class Ratio:
    """The median of the round-by-round ratios of two subjects timed side by side, and the 95%
    interval of that median: the order statistics around it that a median of that many rounds
    stays between 95 times in 100."""
    median: float
    low: float
    high: float

    @classmethod
    def of(cls, product, peer):
        ratios = sorted(a / b for a, b in zip(product.times, peer.times))
        count = len(ratios)
        spread = 0.98 * math.sqrt(count)  # 1.96 standard deviations of the binomial, halved
        low = max(1, round(count / 2 - spread))
        high = min(count, round(1 + count / 2 + spread))
        return cls(statistics.median(ratios), ratios[low - 1], ratios[high - 1])

    def text(self):
        return f"{self.median:.2f}"

    def interval(self):
        return f"{self.low:.2f}", f"{self.high:.2f}"


def median_time(subject):
    return statistics.median(subject.times)


def tool(name):
    """The full path of a tool the run needs, found through the caller's own PATH."""
    path = shutil.which(name)
    if path is None:
        sys.exit(f"bench/run: {name} is not installed")
    return path


def count_instructions(subject, input_path, environment, out_file):
    """Valgrind's total for one run, started from the program's own folder as ./NAME.

    A C library's start-up reads the program's path from argv[0] (musl finds the name in it),
    so a run by the full path would count more where the checkout lies deeper.
    """
    folder, name = os.path.split(subject.argv[0])
    with open(input_path, "rb") as source:
        subprocess.run([tool("valgrind"), "--tool=callgrind",
                        f"--callgrind-out-file={os.path.abspath(out_file)}", f"./{name}",
                        *subject.argv[1:]], stdin=source, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=environment, check=True, cwd=folder)
    with open(out_file) as profile:
        for line in profile:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    sys.exit(f"bench/run: no instruction total for {subject.label}")


def strace_summary(argv, input_path, environment, out_file):
    """Runs strace -f -c; returns {system call: calls}, summed over 64- and 32-bit modes."""
    with open(input_path, "rb") as source:
        subprocess.run([tool("strace"), "-f", "-c", "-o", out_file, *argv], stdin=source,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment,
                       check=True)
    calls = {}
    with open(out_file) as summary:
        for line in summary:
            fields = line.split()
            if len(fields) >= 5 and re.fullmatch(r"[\d.]+", fields[0]) and fields[-1] != "total":
                calls[fields[-1]] = calls.get(fields[-1], 0) + int(fields[3])
    return calls


def kernel_read_count(subject, input_path, environment):
    """The kernel's count of read calls of one run (syscr in /proc/PID/io), taken before reaping.

    It counts every read the process made, on any descriptor, and the two reads of exec.
    """
    with open(input_path, "rb") as source, open(os.devnull, "wb") as null:
        actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0),
                   (os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                   (os.POSIX_SPAWN_DUP2, null.fileno(), 2)]
        pid = os.posix_spawn(subject.argv[0], subject.argv, environment, file_actions=actions)
        os.waitid(os.P_PID, pid, os.WEXITED | os.WNOWAIT)
        with open(f"/proc/{pid}/io") as accounting:
            counts = dict(line.split(": ") for line in accounting.read().splitlines())
        os.waitpid(pid, 0)
    return int(counts["syscr"])


def standard_input_reads(subject, input_path, typical, environment, out_file):
    """Read calls on standard input for the input, without tracing every one of them.

    strace stops the process twice for each call, which makes 262,145 reads take minutes on
    a busy machine. So the reads on other descriptors (exec's, the dynamic loader's) are taken
    from a trace of the typical input, whose every read strace shows, and subtracted from the
    kernel's count of all reads on the input asked for.
    """
    with open(typical, "rb") as source:
        subprocess.run([tool("strace"), "-f", "-qq", "-e", "trace=read", "-e", "signal=none",
                        "-s", "0", "-o", out_file, *subject.argv], stdin=source,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment,
                       check=True)
    with open(out_file) as trace:
        typical_stdin_reads = len(re.findall(r"^(?:\d+\s+)?read\(0,", trace.read(), re.MULTILINE))
    other_reads = kernel_read_count(subject, typical, environment) - typical_stdin_reads
    return kernel_read_count(subject, input_path, environment) - other_reads


def peak_rss_kib(launcher, subject, input_path, environment, runs):
    """Median peak RSS from wait4's rusage, taken by the tiny launcher (see tools/peak_rss.c)."""
    samples = []
    for _ in range(runs):
        read_end, write_end = os.pipe()
        with open(input_path, "rb") as source, open(os.devnull, "wb") as null:
            actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0),
                       (os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                       (os.POSIX_SPAWN_DUP2, null.fileno(), 2),
                       (os.POSIX_SPAWN_DUP2, write_end, 3)]
            argv = [launcher, *subject.argv]
            pid = os.posix_spawn(launcher, argv, environment, file_actions=actions)
            os.close(write_end)
            report = b""
            while chunk := os.read(read_end, 64):
                report += chunk
            os.close(read_end)
            _, status = os.waitpid(pid, 0)
        fields = report.split()
        if status != 0 or len(fields) != 2 or fields[1] != b"0":
            sys.exit(f"bench/run: peak RSS of {subject.label} not measured ({report!r})")
        samples.append(int(fields[0]))
    return statistics.median(samples)


def imported_dlls(executable):
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", executable], check=True,
                          capture_output=True, text=True).stdout
    return re.findall(r"DLL Name: (\S+)", dump)


def profile_zero(bench, zero):
    """Keeps the profile of zero's typical run: callgrind by object and function, strace by call."""
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=99.5",
                                os.path.join(bench.out, "zero.callgrind.out")],
                               capture_output=True, text=True).stdout
    with open(os.path.join(bench.out, "zero-callgrind.txt"), "w") as file:
        file.write(annotated)
    with open(bench.typical, "rb") as source:
        subprocess.run([tool("strace"), "-f", "-o", os.path.join(bench.out, "zero-strace.txt"),
                        *zero.argv], stdin=source, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=bench.environment)


def count_cpuid(executable, input_path, environment):
    """CPUID instructions a run executes, counted with gdb breakpoints on each one in the file.

    Under a hypervisor every CPUID leaves the guest; valgrind cannot show this cost, since it
    answers CPUID itself.
    """
    if shutil.which("gdb") is None or shutil.which("objdump") is None:
        return None
    listing = subprocess.run(["objdump", "-d", executable], capture_output=True, text=True,
                             check=True).stdout
    addresses = re.findall(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} )+\s*cpuid\s*$", listing,
                           re.MULTILINE)
    commands = ["set pagination off", "set confirm off", "set $cpuid_count = 0"]
    for address in addresses:
        commands += [f"break *0x{address}", "commands", "silent",
                     "set $cpuid_count = $cpuid_count + 1", "continue", "end"]
    commands += [f"run < {input_path} > /dev/null 2>&1", "print $cpuid_count"]
    script = os.path.join(os.path.dirname(input_path), "count-cpuid.gdb")
    with open(script, "w") as file:
        file.write("\n".join(commands) + "\n")
    result = subprocess.run([tool("gdb"), "-q", "-batch", "-x", script, executable],
                            capture_output=True, text=True, env=environment,
                            stdin=subprocess.DEVNULL)
    found = re.findall(r"^\$\d+ = (\d+)$", result.stdout, re.MULTILINE)
    return int(found[-1]) if found else None


# ---------------------------------------------------------------- the Linux benchmarks


@dataclass
class Typical:
    times: dict
    ratios: dict
    aa: Ratio
    instructions: dict
    system_calls: dict
    rss: dict


def measure_typical(bench, linux, rounds):
    """The typical input: wall time beside every peer, then the counts of one run of each."""
    subjects = linux.all()
    say(f"typical input: {rounds} rounds")
    time_rounds([*subjects, linux.floor_again], bench.typical, rounds, max(10, rounds // 20),
                bench.environment)
    say("typical input: instructions, system calls, peak RSS")
    instructions, system_calls, rss = {}, {}, {}
    for subject in subjects:
        instructions[subject.key] = count_instructions(
            subject, bench.typical, bench.environment,
            os.path.join(bench.out, f"{subject.key}.callgrind.out"))
        calls = strace_summary(subject.argv, bench.typical, bench.environment,
                               os.path.join(bench.out, f"{subject.key}.strace-c.txt"))
        system_calls[subject.key] = sum(calls.values())
        rss[subject.key] = peak_rss_kib(bench.built["peak-rss"], subject, bench.typical,
                                        bench.environment, 5)
    profile_zero(bench, linux.zero)
    floor = linux.peer("floor")
    return Typical({s.key: median_time(s) for s in subjects},
                   {s.key: Ratio.of(linux.zero, s) for s in linux.peers},
                   Ratio.of(floor, linux.floor_again), instructions, system_calls, rss)


@dataclass
class LongLine:
    times: dict
    ratios: dict
    aa: Ratio
    rss: dict
    reads: dict


def measure_long_line(bench, linux, rounds):
    """The 64 MiB line: wall time beside every peer, peak RSS and the reads of standard input."""
    subjects = linux.all()
    say(f"64 MiB line: {rounds} rounds")
    time_rounds([*subjects, linux.floor_again], bench.long_line, rounds, 1, bench.environment)
    say("64 MiB line: peak RSS, reads")
    rss = {s.key: peak_rss_kib(bench.built["peak-rss"], s, bench.long_line, bench.environment, 1)
           for s in subjects}
    reads = {s.key: standard_input_reads(s, bench.long_line, bench.typical, bench.environment,
                                         os.path.join(bench.out, f"{s.key}.reads.txt"))
             for s in subjects}
    floor = linux.peer("floor")
    return LongLine({s.key: median_time(s) for s in subjects},
                    {s.key: Ratio.of(linux.zero, s) for s in linux.peers},
                    Ratio.of(floor, linux.floor_again), rss, reads)


# ---------------------------------------------------------------- the Windows benchmarks


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def on_console(page, zero_exe, input_path):
    """The command that runs zero.exe as a user runs it from a console window: `script` gives
    Wine a terminal, `cmd` sets the console's input page and redirects the input from a file."""
    command = (f"wine cmd /c 'chcp {page} >nul & {windows_path(zero_exe)} "
               f"<{windows_path(input_path)}'")
    return [tool("script"), "-qec", command, "/dev/null"]


def line_file(out, name, line):
    """A file of 12 CR LF, the line, CR LF, written once."""
    path = os.path.join(out, name)
    if not os.path.exists(path) or os.path.getsize(path) != 6 + len(line):
        with open(path, "wb") as file:
            file.write(b"12\r\n" + line + b"\r\n")
    return path


def console_conversions(out, zero_exe, environment, rounds):
    """zero.exe on a Windows console at each page of CONSOLE_BYTES, its standard input a file
    of one 8 MiB line. Each page's bytes and `a` are timed side by side; returns
    {page: (slowest byte, its subject, the subject of `a`)}."""
    subjects = {}
    for page, candidates in CONSOLE_BYTES.items():
        for byte in [ord("a"), *candidates]:
            path = line_file(out, f"console-line-{byte:02x}.txt",
                             bytes([byte]) * CONSOLE_LINE_BYTES)
            subject = Subject(f"console-{page}-{byte:02x}", f"{page}: 0x{byte:02X}",
                              on_console(page, zero_exe, path), zero_exe)
            answer = subprocess.run(subject.argv, stdin=subprocess.DEVNULL, capture_output=True,
                                    env=environment)
            if answer.returncode != 0 or b"0\r\r\n" not in answer.stdout:
                sys.exit(f"bench/run: zero.exe on a console at {page} with a line of "
                         f"0x{byte:02X} showed {answer.stdout[-60:]!r} with status "
                         f"{answer.returncode}, not the answer 0")
            subjects[page, byte] = subject
    time_rounds(list(subjects.values()), os.devnull, rounds, 1, environment)
    results = {}
    for page, candidates in CONSOLE_BYTES.items():
        slowest = max(candidates, key=lambda byte: median_time(subjects[page, byte]))
        results[page] = (slowest, subjects[page, slowest], subjects[page, ord("a")])
    return results


def image_layout(executable):
    """(image base, end of the image, entry point) of a PE file, from its optional header."""
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", executable], check=True,
                          capture_output=True, text=True).stdout

    def field_of(name):
        return int(re.search(rf"^{name}\s+([0-9a-fA-F]+)$", dump, re.MULTILINE)[1], 16)

    base = field_of("ImageBase")
    return base, base + field_of("SizeOfImage"), base + field_of("AddressOfEntryPoint")


RELAY_CALL = re.compile(r"^([0-9a-f]+):Call [\w.]+?\.(\w+)\(.*\) ret=([0-9a-f]{8})$", re.MULTILINE)


def calls_of_program(trace, layout, label):
    """{function: calls} that the program's own code made, from a trace of WINEDEBUG=+relay:
    the calls of the thread that started at its entry point, made from inside its image."""
    base, end, entry = layout
    threads = set(re.findall(rf"^([0-9a-f]+):Starting thread proc {entry:08X} ", trace,
                             re.MULTILINE | re.IGNORECASE))
    if len(threads) != 1:
        sys.exit(f"bench/run: the relay trace of {label} shows {len(threads)} threads "
                 f"started at zero.exe's entry point, not one")
    calls = collections.Counter()
    for thread, function, caller in RELAY_CALL.findall(trace):
        if thread in threads and base <= int(caller, 16) < end:
            calls[function] += 1
    return calls


def relay_counts(out, zero_exe, typical, environment):
    """The memory calls of the typical run, and the conversion calls of a line just past one
    piece on a console at each page of PIECES_PAGES, counted in Wine's relay trace."""
    layout = image_layout(zero_exe)
    relay = {**environment, "WINEDEBUG": "+relay"}
    with open(typical, "rb") as source:
        run = subprocess.run([shutil.which("wine"), zero_exe], stdin=source,
                             capture_output=True, env=relay)
    if run.returncode != 0 or run.stdout != ANSWER:
        sys.exit(f"bench/run: zero.exe under the relay trace wrote {run.stdout!r} with status "
                 f"{run.returncode}")
    calls = calls_of_program(run.stderr.decode(errors="replace"), layout, "the typical run")
    memory = {name: calls[name] for name in ("VirtualAlloc", "VirtualFree")}
    path = line_file(out, "pieces-line.txt", b"a" * PIECES_LINE_BYTES)
    conversions = {}
    for page in PIECES_PAGES:
        run = subprocess.run(on_console(page, zero_exe, path), stdin=subprocess.DEVNULL,
                             capture_output=True, env=relay)
        if run.returncode != 0:
            sys.exit(f"bench/run: zero.exe on a console at {page} under the relay trace ended "
                     f"with status {run.returncode}")
        # The terminal ends each line with CR LF.
        trace = run.stdout.decode(errors="replace").replace("\r", "")
        calls = calls_of_program(trace, layout, f"the console at {page}")
        conversions[page] = calls["MultiByteToWideChar"]
    return memory, conversions


@dataclass
class Windows:
    size: int
    floor_size: int
    dlls: list
    floor_dlls: list
    times: dict
    ratio: Ratio
    aa: Ratio
    console: dict
    memory_calls: dict
    conversions: dict


def measure_windows(bench, rounds, console_rounds):
    """zero.exe under Wine: wall time beside the Windows floor, the 8 MiB lines on a console,
    the calls of the relay trace; its size and imports."""
    zero_exe_path, floor_path = bench.built["zero.exe"], bench.built["windows-floor.exe"]
    say(f"Windows: {rounds} rounds under Wine")
    # The project's Wine prefix, with one server for all the runs (tools/zero_tools/wine.py).
    with wine_setup.session() as environment:
        wine = shutil.which("wine")
        zero_exe = Subject("zero.exe", "zero.exe", [wine, zero_exe_path], zero_exe_path)
        floor = Subject("windows-floor", "Windows floor", [wine, floor_path], floor_path)
        floor_again = Subject("windows-floor-again", "Windows floor (A/A)", [wine, floor_path],
                              floor_path)
        with open(os.devnull, "rb") as nothing:
            # The first program on a new prefix or server pays for setting them up.
            subprocess.run(floor.argv, stdin=nothing, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, env=environment)
        for subject in (zero_exe, floor):
            check_answer(subject, bench.typical, environment)
        time_rounds([zero_exe, floor, floor_again], bench.typical, rounds, 3, environment)
        say(f"Windows console: 8 MiB lines, {console_rounds} rounds")
        console = console_conversions(bench.out, zero_exe_path, environment, console_rounds)
        say("Windows: the relay trace of the typical run and of a line in two pieces")
        memory_calls, conversions = relay_counts(bench.out, zero_exe_path, bench.typical,
                                                 environment)
    return Windows(os.path.getsize(zero_exe_path), os.path.getsize(floor_path),
                   imported_dlls(zero_exe_path), imported_dlls(floor_path),
                   {s.key: median_time(s) for s in (zero_exe, floor)}, Ratio.of(zero_exe, floor),
                   Ratio.of(floor, floor_again), console, memory_calls, conversions)


# ---------------------------------------------------------------- the probes of --explain


def explain(bench, linux, rounds):
    """The probes that show where the time of the typical run goes, timed beside the floor, the
    static C peer and zero; returns the rows of a table of their own."""
    built, environment = bench.built, bench.environment
    probe = {name: Subject(name, name, [built[name]], built[name])
             for name in ("glibc-floor", "cpuid-floor", "os-calls-floor")}
    for subject in probe.values():
        check_answer(subject, bench.typical, environment)
    floor = linux.peer("floor")
    say(f"explain: typical input, {rounds} rounds")
    subjects = [floor, probe["glibc-floor"], probe["cpuid-floor"], probe["os-calls-floor"],
                linux.peer("c-static"), linux.zero]
    time_rounds(subjects, bench.typical, rounds, max(10, rounds // 20), environment)
    notes = {
        "floor": "the floor",
        "glibc-floor": "the floor's job on the C library, static: its start-up alone",
        "cpuid-floor": "the floor after 40 CPUID instructions",
        "os-calls-floor": "the floor plus zero's own OS calls and its one CPUID",
        "c-static": "C stdio, static",
        "zero": "zero",
    }
    rows = []
    for subject in subjects:
        count = count_cpuid(subject.path, bench.typical, environment)
        rows.append([notes[subject.key], figure(median_time(subject) / 1000),
                     Ratio.of(subject, floor).text(), "" if count is None else figure(count)])
    return rows


# ---------------------------------------------------------------- the tables


def figure(value, unit=""):
    if isinstance(value, float):
        text = f"{value:,.1f}" if value < 100 else f"{value:,.0f}"
    else:
        text = f"{value:,}"
    return text + unit


def plain_ratio(a, b):
    return f"{a / b:.2f}" if b else "-"


def markdown(header, rows, alignment=None):
    alignment = alignment or ["---"] + ["---:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(alignment) + "|"]
    lines += ["| " + " | ".join(cells) + " |" for cells in rows]
    return "\n".join(lines) + "\n"


def figures_table(linux, typical, long_line, windows):
    """The figures of every subject and the ratios zero/peer, one row per measure; the rows of
    Windows put zero.exe in zero's column and the Windows floor in the floor's."""
    columns = linux.all()
    header = ["measure", *(s.label for s in columns), *(f"zero/{s.label}" for s in linux.peers)]
    rows = []

    def row(name, values, ratios=None, text=figure):
        cells = [name, *(text(values[s.key]) for s in columns)]
        for s in linux.peers:
            cells.append(ratios[s.key].text() if ratios else plain_ratio(values["zero"],
                                                                          values[s.key]))
        rows.append(cells)

    floor_column = header.index("floor")
    floor_ratio_column = header.index("zero/floor")

    def other_row(name, product="", floor_value="", ratio_text=""):
        cells = [name] + [""] * (len(header) - 1)
        cells[1], cells[floor_column], cells[floor_ratio_column] = product, floor_value, ratio_text
        rows.append(cells)

    whole = lambda value: figure(int(value))  # noqa: E731
    row("typical: wall time (µs, median)", {k: v / 1000 for k, v in typical.times.items()},
        typical.ratios)
    row("typical: instructions", typical.instructions)
    row("typical: system calls", typical.system_calls)
    row("typical: peak RSS (KiB)", typical.rss, text=whole)
    row("executable size (bytes)", {s.key: os.path.getsize(s.path) for s in columns})
    row("64 MiB line: wall time (ms, median)", {k: v / 1e6 for k, v in long_line.times.items()},
        long_line.ratios)
    row("64 MiB line: peak RSS (KiB)", long_line.rss, text=whole)
    row("64 MiB line: reads of standard input", long_line.reads)
    other_row("Windows: size (bytes); floor column: Windows floor", figure(windows.size),
              figure(windows.floor_size), plain_ratio(windows.size, windows.floor_size))
    other_row("Windows: imported DLLs", ", ".join(windows.dlls), ", ".join(windows.floor_dlls))
    other_row("Windows: wall time under Wine (ms, median)",
              figure(windows.times["zero.exe"] / 1e6),
              figure(windows.times["windows-floor"] / 1e6), windows.ratio.text())
    other_row("Windows: VirtualAlloc and VirtualFree calls of the typical run",
              ", ".join(f"{name} {count}" for name, count in windows.memory_calls.items()))
    for page, count in windows.conversions.items():
        other_row(f"Windows console at {page}, a line of {PIECES_LINE_BYTES:,} bytes: "
                  f"MultiByteToWideChar calls", figure(count))
    for page, (byte, slow, plain) in windows.console.items():
        other_row(f"Windows console at {page}, 8 MiB line of 0x{byte:02X}; floor column: of `a` "
                  f"(ms, median)", figure(median_time(slow) / 1e6),
                  figure(median_time(plain) / 1e6), Ratio.of(slow, plain).text())
    other_row("A/A: floor against itself, typical wall time", ratio_text=typical.aa.text())
    other_row("A/A: floor against itself, 64 MiB line", ratio_text=long_line.aa.text())
    other_row("A/A: Windows floor against itself under Wine", ratio_text=windows.aa.text())
    return markdown(header, rows)


# ---------------------------------------------------------------- the targets


def number(text):
    return float(text.replace(",", ""))


@dataclass
class Verdict:
    """A target against its figure as printed. A timed ratio carries the 95% interval of its
    median, as printed too: when the interval reaches across the line, the verdict is within
    noise, and another run may well fall on the line's other side."""
    target: str
    measured: str
    met: bool
    interval: tuple | None = None
    noise: bool = False


def at_most(target, measured, limit, interval=None):
    noise = interval is not None and number(interval[0]) <= limit < number(interval[1])
    return Verdict(target, measured, number(measured) <= limit, interval, noise)


def exactly(target, measured, expected):
    return Verdict(target, measured, measured == expected)


def ratio_at_most(target, ratio, limit):
    return at_most(target, ratio.text(), limit, ratio.interval())


def verdicts(linux, typical, long_line, windows):
    port_size = os.path.getsize(linux.zero.path)
    memory_calls = sum(windows.memory_calls.values())
    found = [
        at_most(f"typical system calls <= {TARGET_TYPICAL_CALLS}",
                figure(typical.system_calls["zero"]), TARGET_TYPICAL_CALLS),
        ratio_at_most(f"typical wall <= {TARGET_TYPICAL_FLOOR:.2f}x floor",
                      typical.ratios["floor"], TARGET_TYPICAL_FLOOR),
        ratio_at_most(f"typical wall <= {TARGET_TYPICAL_C:.2f}x C stdio", typical.ratios["c"],
                      TARGET_TYPICAL_C),
        ratio_at_most(f"typical wall <= {TARGET_TYPICAL_C_STATIC:.2f}x C stdio static",
                      typical.ratios["c-static"], TARGET_TYPICAL_C_STATIC),
        at_most(f"typical instructions <= {TARGET_TYPICAL_INSTRUCTIONS:,}",
                figure(typical.instructions["zero"]), TARGET_TYPICAL_INSTRUCTIONS),
        ratio_at_most(f"64 MiB wall <= {TARGET_LONG_KEEPING_FLOOR:.1f}x keeping floor",
                      long_line.ratios["keeping"], TARGET_LONG_KEEPING_FLOOR),
        exactly(f"64 MiB reads = {TARGET_LONG_READS:,}", figure(long_line.reads["zero"]),
                figure(TARGET_LONG_READS)),
        at_most(f"64 MiB peak RSS <= {TARGET_LONG_RSS_KIB:,} KiB",
                figure(int(long_line.rss["zero"])), TARGET_LONG_RSS_KIB),
        at_most(f"port <= {TARGET_PORT_BYTES >> 10} KiB stripped", figure(port_size),
                TARGET_PORT_BYTES),
        at_most("typical under Wine: no VirtualAlloc or VirtualFree", figure(memory_calls), 0),
        *(at_most(f"console at {page}: a line of {PIECES_LINE_BYTES:,} bytes in <= "
                  f"{TARGET_PIECES_CONVERSIONS} MultiByteToWideChar calls", figure(count),
                  TARGET_PIECES_CONVERSIONS)
          for page, count in windows.conversions.items()),
        at_most(f"zero.exe <= {TARGET_EXE_BYTES >> 10} KiB", figure(windows.size),
                TARGET_EXE_BYTES),
        exactly("zero.exe KERNEL32.dll only", ", ".join(windows.dlls).upper(), "KERNEL32.DLL"),
        ratio_at_most(f"zero.exe wall <= {TARGET_EXE_WINDOWS_FLOOR:.1f}x Windows floor under Wine",
                      windows.ratio, TARGET_EXE_WINDOWS_FLOOR),
    ]
    for page, (byte, slow, plain) in windows.console.items():
        found.append(ratio_at_most(f"console at {page}: 8 MiB of 0x{byte:02X} <= "
                                   f"{CONSOLE_RATIO_TARGET:.0f}x 8 MiB of `a`",
                                   Ratio.of(slow, plain), CONSOLE_RATIO_TARGET))
    return found


def verdict_text(verdict):
    met = "yes" if verdict.met else "no"
    return f"{met}, within noise" if verdict.noise else met


def targets_table(found):
    rows = []
    for verdict in found:
        measured = verdict.measured
        if verdict.interval:
            measured += f" ({verdict.interval[0]} to {verdict.interval[1]})"
        rows.append([verdict.target, measured, verdict_text(verdict)])
    return markdown(["target", "measured (95% interval of a timed median)", "met"], rows,
                    ["---", "---:", "---"])


def busy_checks(typical, long_line, windows):
    """The A/A checks, decided on the printed figure as the targets are: a run whose floor
    against itself is off 1.00 was made on a machine too busy for its wall-time ratios."""
    checks = []
    for name, aa in (("typical", typical.aa), ("64 MiB", long_line.aa), ("Wine", windows.aa)):
        if not 1 - AA_TOLERANCE <= number(aa.text()) <= 1 + AA_TOLERANCE:
            checks.append(f"{name} A/A {aa.text()} is outside 1.00 ± {AA_TOLERANCE:.2f}: the "
                          f"machine was too busy for the {name} wall-time ratios of this run")
    return checks


def summary_line(typical, long_line, windows, found, checks):
    missed = [v.target for v in found if not v.met]
    noisy = [v.target for v in found if v.noise]
    return (f"summary: zero typical {typical.ratios['c'].text()}x C stdio wall, "
            f"{typical.ratios['c-static'].text()}x C static, {typical.ratios['floor'].text()}x "
            f"floor, {typical.instructions['zero']:,} instructions, "
            f"{typical.system_calls['zero']} system calls; 64 MiB "
            f"{long_line.ratios['keeping'].text()}x keeping floor, {long_line.reads['zero']:,} "
            f"reads, {int(long_line.rss['zero']):,} KiB; zero.exe {windows.size:,} bytes, "
            f"{windows.ratio.text()}x Windows floor under Wine, "
            f"{sum(windows.memory_calls.values())} memory calls, MultiByteToWideChar "
            + ", ".join(f"{count} at {page}" for page, count in windows.conversions.items())
            + f"; A/A {typical.aa.text()}, 64 MiB {long_line.aa.text()}, Wine {windows.aa.text()}; "
            f"targets met {len(found) - len(missed)} of {len(found)}"
            + (f", missed: {'; '.join(missed)}" if missed else "")
            + (f"; within noise: {'; '.join(noisy)}" if noisy else "")
            + (f"; {'; '.join(checks)}" if checks else ""))


def machine_line():
    model = "unknown"
    try:
        lscpu = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        found = re.search(r"Model name:\s*(.+)", lscpu)
        if found:
            model = found.group(1).strip()
    except OSError:
        pass
    return (f"{model}, {os.cpu_count()} cores, Linux {platform.release()}, "
            f"environment {' '.join(f'{k}={v}' for k, v in SUBJECT_ENVIRONMENT.items())}, "
            f"{datetime.date.today().isoformat()}")


def main():
    options = parse_options()
    bench = prepare(options)
    linux = linux_subjects(bench.built)
    load_before = os.getloadavg()[0]
    say("checking every answer")
    for subject in linux.all():
        check_answer(subject, bench.typical, bench.environment)
    check_answer(linux.zero, bench.long_line, bench.environment)

    typical = measure_typical(bench, linux, options.rounds)
    long_line = measure_long_line(bench, linux, options.long_rounds)
    windows = measure_windows(bench, options.wine_rounds, options.console_rounds)
    explained = explain(bench, linux, options.rounds) if options.explain else None
    load_after = os.getloadavg()[0]

    print(f"zero benchmarks: {machine_line()}; {options.rounds} typical, "
          f"{options.long_rounds} long, {options.wine_rounds} Wine and {options.console_rounds} "
          f"console rounds; load average {load_before:.1f} before, {load_after:.1f} after")
    print()
    print(figures_table(linux, typical, long_line, windows))
    if explained:
        print(markdown(["probe (typical input)", "wall time (µs, median)", "ratio to the floor",
                        "CPUID executed"], explained))
    found = verdicts(linux, typical, long_line, windows)
    print(targets_table(found))
    print(summary_line(typical, long_line, windows, found, busy_checks(typical, long_line,
                                                                       windows)))


if __name__ == "__main__":
    main()
