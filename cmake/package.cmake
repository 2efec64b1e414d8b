# cmake --install puts the executable, its debug file and the report symbolizer under the
# prefix; CPack packs the same into the archive a user downloads (cpack --preset linux or
# windows):
#   bin/zero or bin/zero.exe         the program
#   bin/.debug/zero[.exe].debug      its debugging symbols, where its .gnu_debuglink leads
#                                    gdb and tools/symbolize
#   bin/symbolize                    names the addresses of a report
#   lib/zero/report.py               the report parser that symbolize uses
#   lib/zero/fault_codes.h           the fault filter's table, which symbolize reads
include(GNUInstallDirs)
install(TARGETS zero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT ZERO_SANITIZE)
    install(FILES $<TARGET_FILE:zero>.debug DESTINATION ${CMAKE_INSTALL_BINDIR}/.debug)
endif()
install(PROGRAMS tools/symbolize DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tests/support/report.py src/faults/fault_codes.h DESTINATION lib/zero)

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
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
        --template ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in --target ${ZERO_TARGET}
        --version ${PROJECT_VERSION} --readme-name ${ZERO_README_NAME} --output ${ZERO_README}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make_readme.py
        ${CMAKE_SOURCE_DIR}/packaging/README.user.md.in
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
