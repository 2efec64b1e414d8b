"""The project's shared Python code, one module per fact: the report's shape (report), the
fault codes (fault_codes), the project's version (version), the Wine set-up of the tests and
the bench (wine), and here the status of a test that cannot run on this machine.

The scripts in tools/ import it from the folder beside them; the tests and the bench put
tools/ on sys.path. The symbolizer's install carries the package to lib/zero/.
"""

# The exit status of a test or a check that cannot run here (an executable not built, Wine
# missing). CMake reads it from here at configure time for every SKIP_RETURN_CODE.
SKIPPED = 77
