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
