"""The one Wine set-up of the tests and the bench: the project's prefix, WINEDEBUG=-all, and
one persistent Wine server for a whole run.

    tools/wine start [--windows-build DIR]   start the server and warm it up (CTest's setup)
    tools/wine stop                          stop the server that start started (the cleanup)

As a module: environment() is what a Wine program is run with, and session() keeps a server
up around a run by hand, starting one only when none is running.

The first Wine program that a cold server starts also starts the server and Wine's helper
processes, which costs ten times a later run or more, and creates the prefix when it is new. So
the first program runs with handles that nobody waits on (the warm-up), and the server, and with
it the helpers, stays until it is stopped: every later run takes a fraction of a second, and no run
shares its standard handles with a helper that outlives it.
"""

import argparse
import contextlib
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# Each build tree's tests use a prefix in that tree, which they name in ZERO_WINE_PREFIX; by
# hand, and for the bench, it is the linux preset's.
PREFIX = Path(os.environ.get("ZERO_WINE_PREFIX") or ROOT / "build" / "linux" / "wine")
# Left in the prefix by start when it started the server: stop stops only that one.
STARTED_HERE = PREFIX / "server-started-by-tests"
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


def environment() -> dict[str, str]:
    """The environment of every Wine program and Wine tool of the project."""
    return {**os.environ, "WINEPREFIX": str(PREFIX), "WINEDEBUG": "-all"}


def run_tests(argv: list[str], under_wine: bool) -> int:
    """Runs the calling test module's cases with unittest, inside a session when they run Windows
    programs; the exit status: 0, 1, or SKIPPED with the reason when Wine cannot run here."""
    import unittest

    from zero_tools import SKIPPED

    if not under_wine:
        program = unittest.main(argv=argv, exit=False)
    elif missing():
        print(f"skipped: {missing()}", file=sys.stderr)
        return SKIPPED
    else:
        with session():
            program = unittest.main(argv=argv, exit=False)
    return 0 if program.result.wasSuccessful() else 1


def missing() -> str | None:
    """Why Wine cannot run here, or None."""
    for tool in ("wine", "wineserver"):
        if shutil.which(tool) is None:
            return f"{tool} is not installed (scripts/setup installs it)"
    return None


def start_server() -> bool:
    """Starts a persistent server for the prefix; False when one is running already."""
    PREFIX.mkdir(parents=True, exist_ok=True)
    # wineserver -p detaches and exits 0, or exits 2 at once when the prefix has a server.
    status = subprocess.run(["wineserver", "-p"], env=environment(), **QUIET).returncode
    if status not in (0, 2):
        raise SystemExit(f"wineserver -p failed with status {status} (WINEPREFIX={PREFIX})")
    return status == 0


def warm_up(timeout: float = 600):
    """Runs a first program with handles nobody waits on. On a new prefix this also creates
    it, which takes a while once."""
    if not (PREFIX / "system.reg").exists():
        print(f"creating the Wine prefix {PREFIX}; this takes a while once", file=sys.stderr,
              flush=True)
    try:
        subprocess.run(["wine", "cmd", "/c", "exit"], env=environment(), timeout=timeout,
                       check=False, **QUIET)
    except subprocess.TimeoutExpired:
        raise SystemExit(f"Wine did not run its first program within {timeout} s "
                         f"(WINEPREFIX={PREFIX})")


def stop_server():
    subprocess.run(["wineserver", "-k"], env=environment(), **QUIET)
    subprocess.run(["wineserver", "-w"], env=environment(), timeout=60, **QUIET)


@contextlib.contextmanager
def session():
    """A server for a run of Wine programs: the running one, or one of its own that is
    stopped at the end."""
    reason = missing()
    if reason:
        raise SystemExit(reason)
    started = start_server()
    try:
        if started:
            warm_up()
        yield environment()
    finally:
        if started:
            stop_server()


def start(windows_build: Path | None) -> int:
    reason = missing()
    if reason:
        print(f"no Wine server: {reason}; the Windows tests skip")
        return 0
    if windows_build is not None and not any(windows_build.glob("**/*.exe")):
        print(f"no Wine server: {windows_build} holds no Windows executable; build the "
              f"windows preset to test it")
        return 0
    if start_server():
        STARTED_HERE.touch()
        print(f"started a Wine server for {PREFIX}")
    else:
        print(f"a Wine server runs for {PREFIX} already; it is left running")
    warm_up()
    return 0


def stop() -> int:
    if STARTED_HERE.exists() and missing() is None:
        stop_server()
        STARTED_HERE.unlink()
        print(f"stopped the Wine server of {PREFIX}")
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(prog="tools/wine", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    start_command = commands.add_parser("start", help="start and warm up the server")
    start_command.add_argument("--windows-build", type=Path,
                               help="start only when this folder holds a Windows executable")
    commands.add_parser("stop", help="stop the server that start started")
    arguments = parser.parse_args()
    if arguments.command == "start":
        return start(arguments.windows_build)
    return stop()

