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

# What the archive explains, and how it is packed. The archive also holds, at its top, a
# README for the person who runs the program (made from packaging/README.user.md.in, with the
# exit statuses of the fault filter's table) and the LICENSE; SHA256SUMS stands beside it.
# The version is the project's, and names the archive.
if(ZERO_TARGET STREQUAL "windows")
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-i686)
    set(ZERO_README_NAME README.txt)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_SYSTEM_NAME linux-i386)
    set(ZERO_README_NAME README.md)
endif()
set(ZERO_README ${CMAKE_BINARY_DIR}/${ZERO_README_NAME})
add_custom_command(OUTPUT ${ZERO_README}
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_SOURCE_DIR}/tools
        ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
        --template ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in --target ${ZERO_TARGET}
        --version ${PROJECT_VERSION} --readme-name ${ZERO_README_NAME}
        --fault-codes ${CMAKE_SOURCE_DIR}/src/faults/fault_codes.tsv --output ${ZERO_README}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
        ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in
        ${CMAKE_SOURCE_DIR}/src/faults/fault_codes.tsv
        ${CMAKE_SOURCE_DIR}/tools/zero_tools/fault_codes.py
    COMMENT "Writing the archive's ${ZERO_README_NAME}"
    VERBATIM)
add_custom_target(zero_readme ALL DEPENDS ${ZERO_README})
configure_file(packaging/LICENSE.in ${CMAKE_BINARY_DIR}/LICENSE @ONLY)
install(FILES ${ZERO_README} ${CMAKE_BINARY_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME zero)
set(CPACK_PACKAGE_VENDOR zero)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A small 32-bit console program and its runtime")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Packed again, the same bytes on every run, once CPack has packed it; SHA256SUMS beside it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/cpack_post_build.cmake)
set(CPACK_ZERO_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ZERO_PACKER ${CMAKE_SOURCE_DIR}/packaging/pack_archive.py)
set(CPACK_ZERO_SOURCE_DATE_EPOCH ${ZERO_SOURCE_DATE_EPOCH})
include(CPack)
