# The end-to-end suite: the executables run as a user runs them, against the cases of
# tests/e2e/cases.py. The port of this build always; the Windows executable under Wine when
# the windows preset has built it, from the plain Linux build only, so it runs once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ZERO_E2E_RUNNER ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py)
set(ZERO_WINDOWS_EXE ${CMAKE_SOURCE_DIR}/build/windows/zero.exe CACHE FILEPATH
    "The Windows executable that the end-to-end suite runs under Wine")

function(zero_add_e2e_test name)
    add_test(NAME ${name} COMMAND Python3::Interpreter ${ZERO_E2E_RUNNER} ${ARGN})
    # 77: the group cannot run on this machine (strace missing), which the runner says.
    set_tests_properties(${name} PROPERTIES LABELS e2e TIMEOUT 900 SKIP_RETURN_CODE 77)
endfunction()

function(zero_add_e2e_tests prefix)
    zero_add_e2e_test(${prefix}.stdin-file ${ARGN} --stdin-mode file)
    zero_add_e2e_test(${prefix}.stdin-pipe ${ARGN} --stdin-mode pipe)
    zero_add_e2e_test(${prefix}.conditions ${ARGN} --group conditions)
    zero_add_e2e_test(${prefix}.console ${ARGN} --group console)
endfunction()

if(ZERO_SANITIZE)
    zero_add_e2e_tests(e2e.linux-sanitize --exe $<TARGET_FILE:zero>)
    return()
endif()

zero_add_e2e_tests(e2e.linux --exe $<TARGET_FILE:zero>)
# The sanitizer's own start-up makes system calls of its own, so only the plain port is traced.
zero_add_e2e_test(e2e.linux.system-calls --exe $<TARGET_FILE:zero> --group system-calls)

find_program(ZERO_WINE wine)
if(NOT EXISTS ${ZERO_WINDOWS_EXE})
    message(STATUS "End-to-end: no ${ZERO_WINDOWS_EXE}; build the windows preset, then "
                   "configure again to test it under Wine")
elseif(NOT ZERO_WINE)
    message(STATUS "End-to-end: wine not found; the Windows executable is not tested")
else()
    zero_add_e2e_tests(e2e.windows --exe ${ZERO_WINDOWS_EXE} --wine)
endif()
