# cmake --install puts the executable, its debug file and the report symbolizer under the
# prefix; CPack packs the same into the archive a user downloads (cpack --preset linux or
# windows):
#   bin/zero or bin/zero.exe         the program
#   bin/.debug/zero[.exe].debug      its debugging symbols, where its .gnu_debuglink leads
#                                    gdb and the symbolizer
#   bin/symbolize                    the symbolizer (Linux), run by its shebang; or, on
#   bin/symbolize.py, symbolize.cmd  Windows, the same script and the command that runs it with
#                                    py -3 or python
#   lib/zero/zero_tools/             the project's Python package, as far as the symbolizer uses
#                                    it (the Wine set-up stays in the source tree)
#   lib/zero/fault_codes.tsv         the fault codes table, which the symbolizer reads
#   lib/zero/VERSION                 the project's version, for symbolize --version
#   lib/zero/elftools/               pyelftools, taken from Debian's python3-pyelftools when
#   lib/zero/pyelftools.copyright    installing, with its licence: the symbolizer needs nothing
#                                    but Python 3 beside it, and the repository holds none of it
include(GNUInstallDirs)
install(TARGETS zero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT ZERO_SANITIZE)
    install(FILES $<TARGET_FILE:zero>.debug DESTINATION ${CMAKE_INSTALL_BINDIR}/.debug)
endif()

# The symbolizer: under a name its platform runs, with what it reads in lib/zero.
set(ZERO_PYELFTOOLS_DIR /usr/lib/python3/dist-packages/elftools CACHE PATH
    "pyelftools, which the installed symbolizer carries (Debian's python3-pyelftools)")
set(ZERO_PYELFTOOLS_COPYRIGHT /usr/share/doc/python3-pyelftools/copyright CACHE FILEPATH
    "pyelftools' licence, installed beside it")
if(NOT EXISTS ${ZERO_PYELFTOOLS_DIR}/__init__.py OR NOT EXISTS ${ZERO_PYELFTOOLS_COPYRIGHT})
    message(FATAL_ERROR "pyelftools is missing (${ZERO_PYELFTOOLS_DIR}): scripts/setup "
        "installs python3-pyelftools")
endif()
if(ZERO_TARGET STREQUAL "windows")
    install(PROGRAMS tools/symbolize DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME symbolize.py)
    install(PROGRAMS tools/symbolize.cmd DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
    install(PROGRAMS tools/symbolize DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY tools/zero_tools DESTINATION lib/zero
    FILES_MATCHING PATTERN "*.py" PATTERN "wine.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/VERSION CONTENT "${PROJECT_VERSION}\n")
install(FILES src/faults/fault_codes.tsv ${CMAKE_BINARY_DIR}/VERSION DESTINATION lib/zero)
install(DIRECTORY ${ZERO_PYELFTOOLS_DIR} DESTINATION lib/zero
    PATTERN "__pycache__" EXCLUDE)
install(FILES ${ZERO_PYELFTOOLS_COPYRIGHT} DESTINATION lib/zero RENAME pyelftools.copyright)

set(CPACK_PACKAGE_NAME zero)
set(CPACK_PACKAGE_VENDOR zero)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A small 32-bit console program and its runtime")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
if(ZERO_TARGET STREQUAL "windows")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-i686)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_SYSTEM_NAME linux-i386)
endif()
include(CPack)
