#!/usr/bin/env python3
"""cmake/source_date_epoch.cmake in a small git repository of its own: a build folder takes
the time of the commit it was configured at, and takes the new one when a commit, a checkout
or a reset moves HEAD, by the next build alone (configure runs again by itself)."""

import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

MODULE = Path(__file__).resolve().parents[2] / "cmake" / "source_date_epoch.cmake"

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(epoch LANGUAGES NONE)
include(cmake/source_date_epoch.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/epoch.txt "${ZERO_SOURCE_DATE_EPOCH}")
add_custom_target(nothing ALL)
"""


class SourceDateEpoch(unittest.TestCase):
    def setUp(self):
        self.repository = Path(tempfile.mkdtemp(prefix="source-date-epoch-test-"))
        self.build = self.repository / "build"
        (self.repository / "cmake").mkdir()
        shutil.copy(MODULE, self.repository / "cmake")
        (self.repository / "CMakeLists.txt").write_text(PROJECT)
        (self.repository / ".gitignore").write_text("build/\n")
        self.environment = {k: v for k, v in os.environ.items()
                            if k != "SOURCE_DATE_EPOCH" and not k.startswith("GIT_")}
        self.git("init", "--quiet", "--initial-branch=main")
        self.commit(1_767_225_600, "first")

    def tearDown(self):
        shutil.rmtree(self.repository)

    def git(self, *arguments, time=None):
        environment = dict(self.environment, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t",
                           GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@t")
        if time is not None:
            environment["GIT_COMMITTER_DATE"] = f"@{time} +0000"
        subprocess.run(["git", *arguments], cwd=self.repository, env=environment, check=True,
                       stdout=subprocess.DEVNULL, timeout=60)

    def commit(self, time, message):
        (self.repository / "change").write_text(message)
        self.git("add", "-A")
        self.git("commit", "--quiet", "-m", message, time=time)

    def epoch_after_build(self):
        subprocess.run(["cmake", "--build", str(self.build)], env=self.environment,
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        return int((self.build / "epoch.txt").read_text())

    def test_the_build_follows_head(self):
        subprocess.run(["cmake", "-S", str(self.repository), "-B", str(self.build)],
                       env=self.environment, check=True, stdout=subprocess.DEVNULL,
                       timeout=120)
        self.assertEqual(self.epoch_after_build(), 1_767_225_600)
        steps = [
            ("a new commit on the branch", lambda: self.commit(1_767_312_000, "second"),
             1_767_312_000),
            ("a checkout of the first commit", lambda: self.git("checkout", "--quiet",
                                                                "HEAD~1"), 1_767_225_600),
            ("a checkout of the branch", lambda: self.git("checkout", "--quiet", "main"),
             1_767_312_000),
            ("the branch's refs packed, then a commit", lambda: (
                self.git("pack-refs", "--all"), self.commit(1_767_398_400, "third")),
             1_767_398_400),
            ("a build while the branch lives only in packed-refs, then a commit", lambda: (
                self.git("pack-refs", "--all"), self.epoch_after_build(),
                self.commit(1_767_484_800, "fourth")), 1_767_484_800),
            ("a reset to the first commit", lambda: self.git("reset", "--quiet", "--hard",
                                                             "HEAD~3"), 1_767_225_600),
        ]
        for step, change, expected in steps:
            with self.subTest(step):
                change()
                self.assertEqual(self.epoch_after_build(), expected)


if __name__ == "__main__":
    unittest.main()
