#!/usr/bin/env python3
"""A tree configured with a build type builds as one without: the project's targets set their
own optimisation level, and the build type's flags are emptied, so every line of
compile_commands.json carries one -O and nothing else of the build type.

    build_type_test.py --source DIR
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

source = None
OPTIMISATION = re.compile(r"(?<!\S)-O\S*")


class BuildTypeTest(unittest.TestCase):
    def test_each_build_type_leaves_one_optimisation_level(self):
        for build_type in ("Release", "Debug", "RelWithDebInfo", "Coverage"):
            with self.subTest(build_type=build_type), \
                    tempfile.TemporaryDirectory(prefix="zero-build-type-") as folder:
                configure = subprocess.run(
                    ["cmake", "--preset", "linux", "-B", folder,
                     f"-DCMAKE_BUILD_TYPE={build_type}"],
                    cwd=source, capture_output=True, text=True, timeout=300)
                self.assertEqual(configure.returncode, 0, configure.stderr)
                commands = json.loads(Path(folder, "compile_commands.json").read_text())
                self.assertTrue(commands)
                for entry in commands:
                    line = entry["command"]
                    self.assertEqual(len(OPTIMISATION.findall(line)), 1, line)
                    self.assertNotIn("-DNDEBUG", line)


def main():
    global source
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", type=Path, required=True)
    arguments, rest = parser.parse_known_args()
    source = arguments.source
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
