#!/usr/bin/env python3
"""packaging/pack_archive: one tree, staged twice with its files created in opposite orders
(and on another file system where there is one, /dev/shm, whose directory order follows the
creation order) and with other modes and times, packs into the same bytes; the entries are in
the order of their paths, owned by root, of mode 0755 or 0644, at the given time; and the
archive unpacks with Debian's own tools."""

import os
import subprocess
import tarfile
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

PACK = Path(__file__).resolve().parents[2] / "packaging" / "pack_archive"
EPOCH = 1_767_225_600  # 2026-01-01 00:00:00 UTC

# The tree: folders end with "/", programs are marked with "x". The names are chosen so that
# an order by the whole path and the order of tar (each folder followed by what it holds)
# differ: "bin/zero-symbolize" against "bin/zero/..." would not, "lib/zero" against
# "lib/zero-x" does.
TREE = ["top/", "top/README.md", "top/bin/", "top/bin/zero x", "top/bin/zero-symbolize x",
        "top/bin/.debug/", "top/bin/.debug/zero.debug", "top/lib/", "top/lib/zero/",
        "top/lib/zero/VERSION", "top/lib/zero-x", "top/lib/zero/zero_tools/",
        "top/lib/zero/zero_tools/__init__.py", "top/share/", "top/LICENSE"]

# The order the archive must list: folders before what they hold, each folder's entries by
# name, bytewise.
EXPECTED_ORDER = ["top", "top/LICENSE", "top/README.md", "top/bin", "top/bin/.debug",
                  "top/bin/.debug/zero.debug", "top/bin/zero", "top/bin/zero-symbolize",
                  "top/lib", "top/lib/zero", "top/lib/zero/VERSION", "top/lib/zero/zero_tools",
                  "top/lib/zero/zero_tools/__init__.py", "top/lib/zero-x", "top/share"]


def stage(root, order, file_mode, folder_mode):
    """Creates TREE under root in the given order (folders first where a file needs one)."""
    entries = TREE if order == "forward" else list(reversed(TREE))
    for entry in entries:
        name, _, program = entry.partition(" ")
        path = root / name
        if name.endswith("/"):
            path.mkdir(parents=True, exist_ok=True)
            path.chmod(folder_mode)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f"{name}\n")
            path.chmod(file_mode | (0o111 if program else 0))
    # Times of the staging itself, which the archive must not keep.
    for path in root.rglob("*"):
        os.utime(path, (time.time() - 1000, time.time() - 1000))


def pack(format, folder, output):
    subprocess.run([str(PACK), format, str(folder), str(EPOCH), str(output)], check=True,
                   timeout=60)
    return output.read_bytes()


class PackArchive(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="pack-archive-test-"))
        shared = Path("/dev/shm")
        other = shared if shared.is_dir() and os.access(shared, os.W_OK) else self.work
        self.second = Path(tempfile.mkdtemp(prefix="pack-archive-test-", dir=other))
        self.trees = [self.work / "a" / "top", self.second / "b" / "top"]
        stage(self.trees[0].parent, "forward", 0o644, 0o755)
        stage(self.trees[1].parent, "reverse", 0o664, 0o775)  # as under umask 002

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.work), str(self.second)], check=True)

    def test_one_tree_staged_in_two_orders_packs_into_the_same_bytes(self):
        for format in ("tar.gz", "zip"):
            with self.subTest(format):
                packed = [pack(format, tree, self.work / f"{n}.{format}")
                          for n, tree in enumerate(self.trees)]
                self.assertEqual(packed[0], packed[1])

    def test_tar_gz_entries(self):
        pack("tar.gz", self.trees[1], self.work / "out.tar.gz")
        data = (self.work / "out.tar.gz").read_bytes()
        self.assertEqual((data[:2], data[3], int.from_bytes(data[4:8], "little")),
                         (b"\x1f\x8b", 0, 0), "a gzip header without name and time")
        with tarfile.open(self.work / "out.tar.gz") as archive:
            entries = archive.getmembers()
        self.assertEqual([e.name for e in entries], EXPECTED_ORDER)
        for entry in entries:
            program = entry.isdir() or entry.name.endswith(("/zero", "/zero-symbolize"))
            self.assertEqual((entry.name, entry.mode, entry.uid, entry.gid, entry.mtime),
                             (entry.name, 0o755 if program else 0o644, 0, 0, EPOCH))

    def test_zip_entries_and_unpacking(self):
        pack("zip", self.trees[1], self.work / "out.zip")
        with zipfile.ZipFile(self.work / "out.zip") as archive:
            entries = archive.infolist()
        self.assertEqual([e.filename.rstrip("/") for e in entries], EXPECTED_ORDER)
        for entry in entries:
            folder = entry.filename.endswith("/")
            program = folder or entry.filename.endswith(("/zero", "/zero-symbolize"))
            self.assertEqual(
                (entry.filename, entry.external_attr >> 16, entry.date_time, entry.extra),
                (entry.filename, (0o40755 if folder else 0o100755) if program else 0o100644,
                 (2026, 1, 1, 0, 0, 0), b""))
        unpacked = self.work / "unpacked"
        subprocess.run(["unzip", "-q", str(self.work / "out.zip"), "-d", str(unpacked)],
                       check=True, timeout=60)
        self.assertTrue((unpacked / "top/lib/zero/zero_tools").is_dir())
        self.assertEqual((unpacked / "top/bin/zero").read_text(), "top/bin/zero\n")


if __name__ == "__main__":
    unittest.main()
