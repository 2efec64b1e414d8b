#!/usr/bin/env python3
"""What a user gets from one build folder, as the user gets it:

    packages_test.py --build BUILD --version V [unittest options]

BUILD is a Linux or a Windows build. The test installs it into an empty prefix, packs its
packages with cpack into an empty folder, and then removes the install with the uninstall
target; a cpack run between the two must not change what the uninstall removes. It checks
the install's layout and manual pages, each package's .sha256, each archive unpacked into an
empty folder and its program run on the typical input (zero.exe under Wine), the README of
each target, and the Debian package: lintian, an install into an empty root with dpkg
--root, the program and the symbolizer run there, and a purge.
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
from pathlib import Path

source_root = Path(__file__).resolve().parents[2]
from zero_tools import SKIPPED  # noqa: E402
from zero_tools import wine  # noqa: E402

TYPICAL = b"12\r\nhello\r\n"
MAN_SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]

# The install's files outside lib/zero, by target, and the folders that may hold files.
INSTALLED = {
    "linux": ["bin/zero", "bin/zero-symbolize", "bin/.debug/zero.debug",
              "share/doc/zero/README.md", "share/doc/zero/LICENSE",
              "share/doc/zero/CHANGELOG.md"],
    "windows": ["bin/zero.exe", "bin/zero-symbolize.py", "bin/zero-symbolize.cmd",
                "bin/.debug/zero.exe.debug", "share/doc/zero/README.txt",
                "share/doc/zero/LICENSE", "share/doc/zero/CHANGELOG.txt"],
}
MAN_PAGES = ["share/man/man1/zero.1", "share/man/man1/zero-symbolize.1"]
LIBRARY = ["lib/zero/VERSION", "lib/zero/fault_codes.tsv", "lib/zero/pyelftools.copyright",
           "lib/zero/zero_tools/__init__.py", "lib/zero/elftools/__init__.py"]

# What each target's README says of its own target alone.
README_OWN = {
    "linux": ["$ printf '12\\r\\nhello\\r\\n' | bin/zero", "one static executable",
              "keeps only its low 8 bits", "`bin/zero-symbolize`"],
    "windows": ["C:\\zero> bin\\zero.exe < input.txt", "32-bit and 64-bit Windows",
                "`bin\\zero-symbolize.cmd` runs", "`bin/zero-symbolize.py`"],
}

build = None
target = None
version = None
state = None  # what setUpModule made, shared by the tests


def run(command, **options):
    options.setdefault("timeout", 300)
    return subprocess.run([str(c) for c in command], capture_output=True, **options)


def files_below(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if not p.is_dir())


class State:
    """The install, the packages and the uninstall, made once for all the tests."""

    def __init__(self, work):
        self.work = work
        self.prefix = work / "prefix"
        # The build folder's record of installs may name a user's own install, which the
        # uninstall below must not remove, or a run of this test that stopped half-way: it is
        # set aside for the test and put back after it.
        self.record = build / "installed_files.txt"
        self.saved_record = self.record.read_bytes() if self.record.exists() else None
        self.record.unlink(missing_ok=True)
        result = run(["cmake", "--install", build, "--prefix", self.prefix])
        assert result.returncode == 0, result.stderr.decode()
        self.installed = files_below(self.prefix)
        self.prefix_root = sorted(p.name for p in self.prefix.iterdir())
        self.packages = work / "packages"
        result = run(["cpack", "--config", build / "CPackConfig.cmake", "-B", self.packages])
        assert result.returncode == 0, result.stdout.decode() + result.stderr.decode()
        self.uninstall = run(["cmake", "--build", build, "--target", "uninstall"])
        self.left = files_below(self.prefix)
        self.folders_left = sorted(str(p.relative_to(self.prefix))
                                   for p in self.prefix.rglob("*") if p.is_dir())
        self.second_uninstall = run(["cmake", "--build", build, "--target", "uninstall"])

    def package(self, pattern):
        found = sorted(self.packages.glob(pattern))
        assert len(found) == 1, f"{pattern} in {self.packages}: {found}"
        return found[0]

    def unpacked(self, archive):
        """The archive unpacked by Debian's tar or unzip into an empty folder."""
        folder = self.work / ("unpacked-" + archive.name)
        if not folder.exists():
            folder.mkdir()
            if archive.name.endswith(".zip"):
                command = ["unzip", "-q", archive, "-d", folder]
            else:
                command = ["tar", "-xzf", archive, "-C", folder]
            result = run(command)
            assert result.returncode == 0, result.stderr.decode()
        return folder


def setUpModule():
    global state
    state = State(Path(tempfile.mkdtemp(prefix="packages-test-")))


def tearDownModule():
    shutil.rmtree(state.work, ignore_errors=True)
    state.record.unlink(missing_ok=True)
    if state.saved_record is not None:
        state.record.write_bytes(state.saved_record)


def program_run(program, data):
    """A run of the program (zero.exe under Wine) on the data: (status, stdout, stderr)."""
    command = [program]
    environment = None
    if program.suffix == ".exe":
        command = ["wine", program]
        environment = wine.environment()
    result = run(command, input=data, env=environment, timeout=120)
    return result.returncode, result.stdout, result.stderr


class Install(unittest.TestCase):
    def test_install_lays_the_layout_and_nothing_at_the_prefix(self):
        expected = INSTALLED[target] + MAN_PAGES + LIBRARY
        self.assertEqual(sorted(set(expected) - set(state.installed)), [])
        self.assertEqual(state.prefix_root, ["bin", "lib", "share"])
        places = ("bin/", "lib/zero/", "share/man/man1/", "share/doc/zero/")
        strays = [f for f in state.installed if not f.startswith(places)
                  or (f.startswith("bin/") and f not in INSTALLED[target])]
        self.assertEqual(strays, [])

    def test_uninstall_removes_every_file_even_after_a_cpack_run(self):
        self.assertEqual(state.uninstall.returncode, 0, state.uninstall.stderr.decode())
        self.assertEqual(state.left, [])
        # The program's own folders go; those that other programs share stay.
        self.assertEqual(state.folders_left,
                         ["bin", "lib", "share", "share/doc", "share/man", "share/man/man1"])
        self.assertIn(f"removed {len(state.installed)} files", state.uninstall.stdout.decode())
        self.assertEqual(state.second_uninstall.returncode, 0)
        self.assertIn("nothing to remove", state.second_uninstall.stdout.decode())

    def test_manual_pages_render_without_a_warning(self):
        archive = state.package("*.zip" if target == "windows" else "*.tar.gz")
        top = state.unpacked(archive) / archive.name.removesuffix(".zip").removesuffix(".tar.gz")
        for page in MAN_PAGES:
            with self.subTest(page):
                result = run(["man", "--warnings", "-l", top / page],
                             env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
                self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))
                headings = [line for line in result.stdout.decode().splitlines()
                            if re.fullmatch(r"[A-Z][A-Z ]+", line)]
                wanted = MAN_SECTIONS if page.endswith("zero.1") else \
                    MAN_SECTIONS[:3] + ["OPTIONS"] + MAN_SECTIONS[3:]
                self.assertEqual(headings, wanted)
        # The exit statuses and the fault rows of the one table.
        text = run(["man", "-l", top / MAN_PAGES[0]],
                   env=dict(os.environ, MANWIDTH="200", LC_ALL="C.UTF-8")).stdout.decode()
        self.assertNotIn("archive", text, "the README's own text stays out of the manual")
        example = "C:\\zero> zero.exe < input.txt" if target == "windows" else \
            "$ printf '12\\r\\nhello\\r\\n' | zero"
        self.assertIn(example, text.split("EXAMPLES")[1])
        exit_status = text.split("EXIT STATUS")[1].split("EXAMPLES")[0]
        for row in ("106    the first word is not a whole number",
                    "216    STATUS_ACCESS_VIOLATION: the program read, wrote or jumped"):
            self.assertIn(row, exit_status)


class Archive(unittest.TestCase):
    def setUp(self):
        self.archive = state.package("*.zip" if target == "windows" else "*.tar.gz")
        self.top = state.unpacked(self.archive) / self.archive.name.removesuffix(
            ".zip").removesuffix(".tar.gz")

    def test_checksum_files_are_read_by_sha256sum_and_shasum(self):
        packages = [p for p in state.packages.iterdir()
                    if p.is_file() and not p.name.endswith(".sha256")]
        self.assertEqual(len(packages), 2 if target == "linux" else 1)
        for package in packages:
            for checker in (["sha256sum", "-c"], ["shasum", "-a", "256", "-c"]):
                with self.subTest(package=package.name, checker=checker[0]):
                    result = run([*checker, package.name + ".sha256"], cwd=state.packages)
                    self.assertEqual((result.returncode, result.stdout.decode()),
                                     (0, f"{package.name}: OK\n"))

    def test_unpacked_archive_runs_the_typical_input(self):
        suffix = ".exe" if target == "windows" else ""
        expected = ["CHANGELOG.txt", "LICENSE", "README.txt", "bin", "lib", "share"] \
            if target == "windows" else ["CHANGELOG.md", "LICENSE", "README.md", "bin", "lib",
                                         "share"]
        self.assertEqual(sorted(p.name for p in self.top.iterdir()), expected)
        self.assertEqual(program_run(self.top / "bin" / f"zero{suffix}", TYPICAL),
                         (0, b"0\r\n", b""))
        status, _, report = program_run(self.top / "bin" / f"zero{suffix}", b"abc\r\n")
        symbolizer = self.top / "bin" / ("zero-symbolize.py" if target == "windows"
                                         else "zero-symbolize")
        result = run(["python3", symbolizer], input=report)
        self.assertEqual(status, 106)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("main_sequence() at src/program/main_sequence.cpp", result.stdout.decode())

    def test_readme_holds_its_own_blocks_and_names_only_what_the_archive_holds(self):
        other = "linux" if target == "windows" else "windows"
        readme = next(self.top.glob("README.*")).read_bytes().decode()
        for text in README_OWN[target]:
            self.assertIn(text, readme)
        for text in README_OWN[other]:
            self.assertNotIn(text, readme)
        for text in ("## NAME", "## SYNOPSIS", "## OPTIONS"):
            self.assertNotIn(text, readme, "the manual's own sections stay out of the README")
        named = re.findall(r"`((?:bin|lib|share)[/\\][^`]*)`", readme)
        self.assertGreater(len(named), 5)
        for name in named:
            with self.subTest(name):
                self.assertTrue((self.top / name.replace("\\", "/").rstrip("/")).exists())

    def test_text_files_end_their_lines_as_the_target_does(self):
        if target == "windows":
            texts = ["README.txt", "LICENSE", "CHANGELOG.txt", "bin/zero-symbolize.cmd"]
        else:
            texts = ["README.md", "LICENSE", "CHANGELOG.md"]
        for text in texts:
            with self.subTest(text):
                data = (self.top / text).read_bytes()
                self.assertGreater(data.count(b"\n"), 1)
                if target == "windows":
                    self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
                else:
                    self.assertNotIn(b"\r", data)
        if target == "windows":
            # The command runs the script of its own name, which must lie beside it.
            command = (self.top / "bin/zero-symbolize.cmd").read_text()
            self.assertIn('"%~dpn0.py"', command)
            self.assertTrue((self.top / "bin/zero-symbolize.py").is_file())


class DebianPackage(unittest.TestCase):
    def setUp(self):
        if target != "linux":
            self.skipTest("the Debian package is the port's")
        self.deb = state.package("*.deb")

    def test_name_fields_and_documentation(self):
        self.assertEqual(self.deb.name, f"zero_{version}_i386.deb")
        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Built-Using"):
            fields[name] = run(["dpkg-deb", "--field", self.deb, name]).stdout.decode().strip()
        self.assertEqual(fields["Package"], "zero")
        self.assertEqual(fields["Version"], version)
        self.assertEqual(fields["Architecture"], "i386")
        self.assertEqual(fields["Depends"], "python3:any (>= 3.10)")
        self.assertRegex(fields["Built-Using"], r"^python-pyelftools \(= [0-9][^)]*\)$")
        root = state.work / "deb-contents"
        if not root.exists():
            run(["dpkg-deb", "-x", self.deb, root], check=True)
        doc = root / "usr/share/doc/zero"
        copyright = (doc / "copyright").read_text()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nFiles: *\nCopyright: 2026 The zero developers\nLicense: Expat\n",
                      copyright)
        self.assertIn("\nFiles: usr/lib/zero/elftools/*\n", copyright)
        compressed = [doc / "changelog.gz"] + [root / "usr" / (p + ".gz") for p in MAN_PAGES]
        for path in compressed:
            with self.subTest(path.name):
                data = path.read_bytes()
                self.assertEqual((data[:2], int.from_bytes(data[4:8], "little")),
                                 (b"\x1f\x8b", 0), "gzip -n: no time in the header")
        changelog = gzip.decompress((doc / "changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"zero ({version}) unstable; urgency=medium\n"))
        self.assertEqual(sorted(p.name for p in doc.iterdir()), ["changelog.gz", "copyright"])
        self.assertTrue((root / "usr/lib/debug/usr/bin/zero.debug").is_file())
        self.assertFalse((root / "usr/bin/.debug").exists())

    def test_lintian_reports_no_error(self):
        if shutil.which("lintian") is None:
            self.skipTest("lintian is not installed (scripts/setup installs it)")
        result = run(["lintian", "--show-overrides", self.deb])
        lines = result.stdout.decode().splitlines()
        self.assertEqual([line for line in lines if line.startswith("E:")], [])
        self.assertIn("O: zero: statically-linked-binary [usr/bin/zero]", lines)

    def test_installed_into_an_empty_root_runs_and_purged_leaves_nothing(self):
        root = state.work / "root"
        admin = root / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True)
        (admin / "status").touch()
        dpkg = ["dpkg", f"--root={root}", "--force-not-root", "--log=/dev/null"]
        run([*dpkg, "--add-architecture", "i386"], check=True)
        # python3 lives outside the empty root: the symbolizer is run by the machine's.
        result = run([*dpkg, "--force-depends", "--install", self.deb])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        program = root / "usr/bin/zero"
        self.assertEqual(program_run(program, TYPICAL), (0, b"0\r\n", b""))
        _, _, report = program_run(program, b"abc\r\n")
        result = run(["python3", root / "usr/bin/zero-symbolize"], input=report)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("main_sequence() at src/program/main_sequence.cpp", result.stdout.decode())
        result = run([*dpkg, "--purge", "zero"])
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        left = [f for f in files_below(root) if not f.startswith("var/lib/dpkg/")]
        self.assertEqual(left, [])


def main():
    global build, target, version
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, required=True, help="the build folder")
    parser.add_argument("--version", required=True, help="the project's version")
    arguments, rest = parser.parse_known_args()
    build = arguments.build.resolve()
    version = arguments.version
    if (build / "zero.exe").is_file():
        target = "windows"
    elif (build / "zero").is_file():
        target = "linux"
    else:
        print(f"skipped: {build} holds no build of zero", file=sys.stderr)
        return SKIPPED
    return wine.run_tests([sys.argv[0], *rest], under_wine=target == "windows")


if __name__ == "__main__":
    sys.exit(main())
