#!/usr/bin/env python3
"""The reproducibility check's own parts, on small prepared folders instead of two builds:
each kind of difference that two builds can show is reported with the file and the offset
(and the member of an archive), and the two builds run in the surroundings that differ."""

import gzip
import importlib.machinery
import importlib.util
import io
import tarfile
import tempfile
import unittest
import zipfile
from pathlib import Path

CHECK = Path(__file__).resolve().parent / "check_reproducible"
loader = importlib.machinery.SourceFileLoader("check_reproducible", str(CHECK))
module_spec = importlib.util.spec_from_loader(loader.name, loader)
check = importlib.util.module_from_spec(module_spec)
loader.exec_module(check)
check.say = lambda text: None  # the "same" lines of a comparison are not under test


def tar_gz(mode=0o644, gzip_time=1_700_000_000, content=b"zero\n"):
    """A tar.gz of one folder and one file, as pack_archive writes one."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as archive:
        folder = tarfile.TarInfo("top")
        folder.type, folder.mode, folder.mtime = tarfile.DIRTYPE, 0o755, 1_700_000_000
        archive.addfile(folder)
        member = tarfile.TarInfo("top/README.md")
        member.size, member.mode, member.mtime = len(content), mode, 1_700_000_000
        archive.addfile(member, io.BytesIO(content))
    packed = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=packed, mtime=gzip_time) as out:
        out.write(raw.getvalue())
    return packed.getvalue()


def zip_file(mode=0o644):
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        info = zipfile.ZipInfo("top/LICENSE", (2026, 1, 1, 0, 0, 0))
        info.create_system = 3
        info.external_attr = (0o100000 | mode) << 16
        archive.writestr(info, b"MIT License\n")
    return packed.getvalue()


class Comparison(unittest.TestCase):
    def compare(self, name, a, b):
        with tempfile.TemporaryDirectory() as folder:
            first, second = Path(folder) / "a", Path(folder) / "b"
            for tree, data in ((first, a), (second, b)):
                (tree / name).parent.mkdir(parents=True)
                (tree / name).write_bytes(data)
            return check.compare(first, second, [name])

    def test_each_difference_is_named_with_its_file_and_offset(self):
        same_size = bytes(range(256)) * 4
        changed = bytearray(same_size)
        changed[0x123] ^= 1
        cases = [
            ("one byte of two files of one size",
             "build/linux/zero.debug", same_size, bytes(changed),
             ["build/linux/zero.debug: offset 0x123", "1024 against 1024 bytes"]),
            ("a member's mode that followed the umask, in the tar.gz",
             "build/linux/package/zero.tar.gz", tar_gz(), tar_gz(mode=0o664),
             ["build/linux/package/zero.tar.gz: offset 0x", "member top/README.md",
              "mode 0o644", "against", "mode 0o664"]),
            ("a member's mode that followed the umask, in the ZIP",
             "build/windows/package/zero.zip", zip_file(), zip_file(mode=0o664),
             ["build/windows/package/zero.zip: offset 0x", "member top/LICENSE",
              "mode 0o100644", "mode 0o100664"]),
            ("the time in the gzip header",
             "build/linux/package/zero.tar.gz", tar_gz(), tar_gz(gzip_time=1_700_000_001),
             ["build/linux/package/zero.tar.gz: offset 0x4 (the gzip header (flags 0, "
              "mtime 1700000000, os 255)) against the gzip header (flags 0, "
              "mtime 1700000001, os 255)"]),
        ]
        for case, name, a, b, expected in cases:
            with self.subTest(case):
                said = self.compare(name, a, b)
                self.assertIsNotNone(said)
                for part in expected:
                    self.assertIn(part, said)

    def test_the_same_bytes_are_no_difference(self):
        self.assertIsNone(self.compare("build/linux/package/zero.tar.gz", tar_gz(), tar_gz()))


class Surroundings(unittest.TestCase):
    def test_each_build_runs_under_its_own_umask_time_zone_and_locale(self):
        seen = []
        with tempfile.TemporaryDirectory() as folder:
            for n, surroundings in enumerate(check.SURROUNDINGS):
                tree = Path(folder) / str(n)
                tree.mkdir()
                check.build(tree, surroundings,
                            [["sh", "-c", 'umask >seen; echo "$TZ $LC_ALL" >>seen']],
                            Path(folder) / "log")
                seen.append((tree / "seen").read_text().split("\n")[:2])
        self.assertEqual(seen, [["0022", "UTC C"], ["0002", "Pacific/Kiritimati C.UTF-8"]])


if __name__ == "__main__":
    unittest.main()
