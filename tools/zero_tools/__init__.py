"""The project's shared Python code, one module per fact: the report's shape (report), the
fault codes (fault_codes), the project's version (version), the Wine set-up of the tests and
the bench (wine), and here the status of a test that cannot run on this machine.

The scripts in tools/ import it from the folder beside them, which Python puts on sys.path;
the tests, the build's other scripts and the bench find it on the PYTHONPATH that CTest, the
build and bench/run set. The symbolizer's install carries the package to lib/zero/, where the
installed symbolizer imports it by its path.
"""

# The exit status of a test or a check that cannot run here (an executable not built, Wine
# missing). CMake reads it from here at configure time for every SKIP_RETURN_CODE.
SKIPPED = 77
