# What `cmake --install` lays under its prefix, in the places of the FHS, nothing at the
# prefix's root:
#   bin/zero or bin/zero.exe           the program
#   bin/.debug/zero[.exe].debug        its debugging symbols, where its .gnu_debuglink leads
#                                      gdb and the symbolizer
#   bin/zero-symbolize                 the report symbolizer (Linux), run by its shebang; or,
#   bin/zero-symbolize.py, .cmd        on Windows, the same script and the command that runs it
#   lib/zero/zero_tools/               the project's Python package, as far as the symbolizer
#                                      uses it (the Wine set-up stays in the source tree)
#   lib/zero/fault_codes.tsv           the fault codes table, which the symbolizer reads
#   lib/zero/VERSION                   the project's version, for zero-symbolize --version
#   lib/zero/elftools/                 pyelftools, copied from the builder's Debian package
#   lib/zero/pyelftools.copyright      python3-pyelftools with its licence: the symbolizer
#                                      needs nothing but Python 3 beside it
#   share/man/man1/zero.1, zero-symbolize.1   the manual pages
#   share/doc/zero/README.md, LICENSE, CHANGELOG.md   (README.txt and CHANGELOG.txt on
#                                      Windows, whose text files end their lines with CR LF)
# The symbolizer finds its files in bin/../lib/zero, and the program beside itself.
#
# CPack packs the same (cpack --preset linux or windows), and packaging/cpack_pre_build.cmake
# turns the staged tree into what each package holds: the archives carry the README, the
# LICENSE and the CHANGELOG at their top, the Debian package its copyright file and changelog
# where Debian keeps them.
if(ZERO_TARGET STREQUAL "windows")
    set(ZERO_SYSTEM_NAME windows-i686)
    set(ZERO_README_NAME README.txt)
    set(ZERO_CHANGELOG_NAME CHANGELOG.txt)
    set(zero_line_ends crlf)
else()
    set(ZERO_SYSTEM_NAME linux-i386)
    set(ZERO_README_NAME README.md)
    set(ZERO_CHANGELOG_NAME CHANGELOG.md)
    set(zero_line_ends lf)
endif()

# Writes a text file of the build with the line ends of the target's text files, only when
# its content changes, so that the install copies it only then.
function(zero_write_text path content line_ends)
    string(REPLACE "\r\n" "\n" content "${content}")
    if(line_ends STREQUAL crlf)
        string(REPLACE "\n" "\r\n" content "${content}")
    endif()
    # By its digest: file(READ) would give CR LF as LF.
    if(EXISTS ${path})
        file(SHA256 ${path} old)
        string(SHA256 new "${content}")
        if(old STREQUAL new)
            return()
        endif()
    endif()
    file(WRITE ${path} "${content}")
endfunction()

set(ZERO_DOC_DIR share/doc/zero)
set(ZERO_MAN_DIR share/man/man1)
set(ZERO_LIBRARY_DIR lib/zero)

install(TARGETS zero RUNTIME DESTINATION bin)
if(NOT ZERO_SANITIZE)
    install(FILES $<TARGET_FILE:zero>.debug DESTINATION bin/.debug)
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
    install(PROGRAMS tools/symbolize DESTINATION bin RENAME zero-symbolize.py)
    # The command runs the script of its own name beside it; cmd reads a batch file whose
    # lines end with LF alone wrongly at a jump, so it gets CR LF.
    file(READ tools/symbolize.cmd zero_symbolize_cmd)
    zero_write_text(${CMAKE_BINARY_DIR}/zero-symbolize.cmd "${zero_symbolize_cmd}" crlf)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/tools/symbolize.cmd)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/zero-symbolize.cmd DESTINATION bin)
else()
    install(PROGRAMS tools/symbolize DESTINATION bin RENAME zero-symbolize)
endif()
install(DIRECTORY tools/zero_tools DESTINATION ${ZERO_LIBRARY_DIR}
    FILES_MATCHING PATTERN "*.py" PATTERN "wine.py" EXCLUDE PATTERN "__pycache__" EXCLUDE)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/VERSION CONTENT "${PROJECT_VERSION}\n")
install(FILES src/faults/fault_codes.tsv ${CMAKE_BINARY_DIR}/VERSION
    DESTINATION ${ZERO_LIBRARY_DIR})
install(DIRECTORY ${ZERO_PYELFTOOLS_DIR} DESTINATION ${ZERO_LIBRARY_DIR}
    PATTERN "__pycache__" EXCLUDE)
install(FILES ${ZERO_PYELFTOOLS_COPYRIGHT} DESTINATION ${ZERO_LIBRARY_DIR}
    RENAME pyelftools.copyright)
# The copy follows the builder's python3-pyelftools, so the packages' bytes do too: say which,
# and let the Debian package name its source package (Built-Using).
execute_process(COMMAND dpkg-query --search ${ZERO_PYELFTOOLS_COPYRIGHT}
    OUTPUT_VARIABLE zero_pyelftools_package OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE zero_status ERROR_QUIET)
set(ZERO_PYELFTOOLS_SOURCE "")
if(zero_status EQUAL 0 AND zero_pyelftools_package MATCHES "^([^:]+):")
    execute_process(COMMAND dpkg-query --show
        "--showformat=\${source:Package} (= \${source:Version})" ${CMAKE_MATCH_1}
        OUTPUT_VARIABLE ZERO_PYELFTOOLS_SOURCE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(ZERO_PYELFTOOLS_SOURCE)
    message(STATUS "The installed symbolizer carries pyelftools of the Debian source package "
        "${ZERO_PYELFTOOLS_SOURCE}")
else()
    message(STATUS "The installed symbolizer carries the pyelftools of "
        "${ZERO_PYELFTOOLS_DIR}, of no Debian package: cpack makes no Debian package")
endif()

# The user's README and the manual pages, from one text (packaging/README.user.md.in) with
# the exit statuses of the fault filter's table; the LICENSE and the CHANGELOG of the
# repository's root.
set(ZERO_DOC_BUILD ${CMAKE_BINARY_DIR}/doc)
set(ZERO_README ${ZERO_DOC_BUILD}/${ZERO_README_NAME})
set(ZERO_MAKE_README ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_SOURCE_DIR}/tools
    ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
    --template ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in --target ${ZERO_TARGET}
    --version ${PROJECT_VERSION} --fault-codes ${CMAKE_SOURCE_DIR}/src/faults/fault_codes.tsv)
set(ZERO_README_SOURCES ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
    ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in ${CMAKE_SOURCE_DIR}/src/faults/fault_codes.tsv
    ${CMAKE_SOURCE_DIR}/tools/zero_tools/fault_codes.py)
set(CPACK_PACKAGE_FILE_NAME zero-${PROJECT_VERSION}-${ZERO_SYSTEM_NAME})
add_custom_command(OUTPUT ${ZERO_README}
    COMMAND ${ZERO_MAKE_README} --readme-name ${ZERO_README_NAME}
        --changelog-name ${ZERO_CHANGELOG_NAME} --archive-top ${CPACK_PACKAGE_FILE_NAME}
        --line-ends ${zero_line_ends} --output ${ZERO_README}
    DEPENDS ${ZERO_README_SOURCES}
    COMMENT "Writing the user's ${ZERO_README_NAME}"
    VERBATIM)
set(ZERO_MAN_PAGES ${ZERO_DOC_BUILD}/zero.1 ${ZERO_DOC_BUILD}/zero-symbolize.1)
foreach(page IN ITEMS zero zero-symbolize)
    add_custom_command(OUTPUT ${ZERO_DOC_BUILD}/${page}.1
        COMMAND ${ZERO_MAKE_README} --man ${page} --date ${ZERO_SOURCE_DAY}
            --output ${ZERO_DOC_BUILD}/${page}.1
        DEPENDS ${ZERO_README_SOURCES}
        COMMENT "Writing the manual page ${page}(1)"
        VERBATIM)
endforeach()
add_custom_target(zero_docs ALL DEPENDS ${ZERO_README} ${ZERO_MAN_PAGES})
file(READ LICENSE zero_license)
zero_write_text(${ZERO_DOC_BUILD}/LICENSE "${zero_license}" ${zero_line_ends})
file(READ CHANGELOG.md zero_changelog)
zero_write_text(${ZERO_DOC_BUILD}/${ZERO_CHANGELOG_NAME} "${zero_changelog}" ${zero_line_ends})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
install(FILES ${ZERO_MAN_PAGES} DESTINATION ${ZERO_MAN_DIR})
install(FILES ${ZERO_README} ${ZERO_DOC_BUILD}/LICENSE ${ZERO_DOC_BUILD}/${ZERO_CHANGELOG_NAME}
    DESTINATION ${ZERO_DOC_DIR})

# `cmake --build <build> --target uninstall` removes what `cmake --install` laid from this
# build folder. The install keeps its own list of the files it laid, DESTDIR included:
# install_manifest.txt is written again by every CPack run, which installs into its staging
# folder, and for the Debian package names the files under /usr without the staging folder.
set(ZERO_INSTALLED_FILES ${CMAKE_BINARY_DIR}/installed_files.txt)
install(CODE "set(zero_installed_record [[${ZERO_INSTALLED_FILES}]])")
install(CODE [[
    set(zero_laid "")
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
        list(APPEND zero_laid "$ENV{DESTDIR}${file}")
    endforeach()
    if(NOT "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
        list(JOIN zero_laid "\n" zero_laid)
        file(APPEND "${zero_installed_record}" "${zero_laid}\n")
    endif()
]])
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DRECORD=${ZERO_INSTALLED_FILES}
        -P ${CMAKE_SOURCE_DIR}/packaging/uninstall.cmake
    COMMENT "Removing what cmake --install laid from this build folder"
    VERBATIM)

# The packages, each named by the version: a ZIP of zero.exe, a tar.gz and a Debian package
# of the Linux port, in build/<preset>/package/, each with a .sha256 beside it.
if(ZERO_TARGET STREQUAL "windows")
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR TGZ DEB)
endif()
set(CPACK_PACKAGE_NAME zero)
set(CPACK_PACKAGE_VENDOR "The zero developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "small console program that reads a number and a line and answers 0")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Directories that CPack's install creates, whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Debian package. The repository has no public address, so the maintainer's lies in the
# reserved top-level domain .invalid, which says so to anyone who reads it.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The zero developers <maintainers@zero.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
zero reads a whole number and a line of text from standard input and answers
0 on standard output. A failed read or write, an invalid number, memory running
out or a processor fault end it with a run-time error report and the error's
code as the exit status. It is a static i386 executable that links no C
library. zero-symbolize names the function and source line of each address of
a report, from the debug file that comes with the program.")
# Any Python 3 of the machine runs the symbolizer, of whatever architecture; pyelftools comes
# with it (see packaging/cpack_post_build.cmake, which declares it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3:any (>= 3.10)")

# CPack stages the install; packaging/cpack_pre_build.cmake arranges the staged tree for each
# package; packaging/cpack_post_build.cmake packs it again, the same bytes on every run, and
# writes the .sha256 files.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/cpack_pre_build.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/cpack_post_build.cmake)
set(CPACK_ZERO_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_ZERO_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ZERO_SOURCE_DATE_EPOCH ${ZERO_SOURCE_DATE_EPOCH})
set(CPACK_ZERO_README_NAME ${ZERO_README_NAME})
set(CPACK_ZERO_CHANGELOG_NAME ${ZERO_CHANGELOG_NAME})
set(CPACK_ZERO_DOC_DIR ${ZERO_DOC_DIR})
set(CPACK_ZERO_MAN_DIR ${ZERO_MAN_DIR})
set(CPACK_ZERO_LIBRARY_DIR ${ZERO_LIBRARY_DIR})
set(CPACK_ZERO_PYELFTOOLS_COPYRIGHT ${ZERO_PYELFTOOLS_COPYRIGHT})
set(CPACK_ZERO_PYELFTOOLS_SOURCE ${ZERO_PYELFTOOLS_SOURCE})
include(CPack)
