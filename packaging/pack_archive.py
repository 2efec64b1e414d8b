#!/usr/bin/env python3
"""Packs a staged install tree into the archive a user downloads, the same bytes on every run:
the entries sorted by path, each owned by root (0/0), with mode 0755 for folders and programs
and 0644 for every other file, and with the one time of the build (SOURCE_DATE_EPOCH) in
every entry and in the gzip header.

CPack stages the install, packs it with its own ZIP or TGZ and then runs
packaging/cpack_post_build.cmake, which packs the staged tree again with this.
"""

import argparse
import gzip
import os
import stat
import sys
import tarfile
import time
import zipfile
from pathlib import Path

COMPRESSION_LEVEL = 9
# The earliest time a ZIP entry can hold.
ZIP_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC


def entries(staging):
    """(path inside the archive, file on disk) of every folder and file, sorted by path."""
    found = []
    for folder, subfolders, files in os.walk(staging):
        for name in subfolders + files:
            path = Path(folder) / name
            found.append((path.relative_to(staging).as_posix(), path))
    return sorted(found)


def mode_of(path):
    if path.is_dir():
        return 0o755
    return 0o755 if path.stat().st_mode & 0o111 else 0o644


def write_tar_gz(output, top, items, epoch):
    with open(output, "wb") as raw:
        # No file name and a fixed time in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch,
                           compresslevel=COMPRESSION_LEVEL) as packed:
            with tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as archive:
                for name, path in items:
                    if path.is_symlink():
                        raise SystemExit(f"pack_archive: {path} is a symbolic link")
                    info = tarfile.TarInfo(f"{top}/{name}")
                    info.mtime = epoch
                    info.mode = mode_of(path)
                    info.uid = info.gid = 0
                    info.uname = info.gname = "root"
                    if path.is_dir():
                        info.type = tarfile.DIRTYPE
                        archive.addfile(info)
                    else:
                        info.size = path.stat().st_size
                        with open(path, "rb") as content:
                            archive.addfile(info, content)


def write_zip(output, top, items, epoch):
    # ZIP times are local times without a zone: the build's time is written as UTC.
    date_time = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for name, path in items:
            if path.is_symlink():
                raise SystemExit(f"pack_archive: {path} is a symbolic link")
            is_folder = path.is_dir()
            info = zipfile.ZipInfo(f"{top}/{name}" + ("/" if is_folder else ""), date_time)
            info.create_system = 3  # Unix, so that the mode below is read
            kind = stat.S_IFDIR if is_folder else stat.S_IFREG
            info.external_attr = ((kind | mode_of(path)) << 16) | (0x10 if is_folder else 0)
            if is_folder:
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, path.read_bytes(), compresslevel=COMPRESSION_LEVEL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--staging", type=Path, required=True,
                        help="the installed tree to pack")
    parser.add_argument("--top", required=True,
                        help="the folder that holds everything inside the archive")
    parser.add_argument("--format", choices=("zip", "tar.gz"), required=True)
    parser.add_argument("--epoch", type=int, required=True,
                        help="the time of every entry, in seconds since 1970 (SOURCE_DATE_EPOCH)")
    parser.add_argument("--output", type=Path, required=True, help="the archive to write")
    arguments = parser.parse_args()
    if not arguments.staging.is_dir():
        parser.error(f"--staging {arguments.staging} is not a folder")

    items = entries(arguments.staging)
    writer = write_zip if arguments.format == "zip" else write_tar_gz
    writer(arguments.output, arguments.top, items, arguments.epoch)
    return 0


if __name__ == "__main__":
    sys.exit(main())
