# The end-to-end suite: the executables run as a user runs them, against the cases of
# tests/e2e/cases.py. The port of this build always; the Windows executable of the Windows
# build this tree was told of (ZERO_WINDOWS_BUILD) under Wine. Those tests skip while
# that build has not made zero.exe.
set(ZERO_E2E_RUNNER ${CMAKE_SOURCE_DIR}/tests/e2e/run_e2e.py)

function(zero_add_e2e_test name target)
    add_test(NAME ${name} COMMAND Python3::Interpreter ${ZERO_E2E_RUNNER} ${ARGN})
    # Skipped: the group cannot run on this machine (strace or the executable missing), which the
    # runner says.
    set_tests_properties(${name} PROPERTIES LABELS "e2e;${target}" TIMEOUT 900
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
    if(target STREQUAL "windows")
        zero_run_under_wine(${name})
    endif()
endfunction()

function(zero_add_e2e_tests prefix target)
    zero_add_e2e_test(${prefix}.stdin-file ${target} ${ARGN} --stdin-mode file)
    zero_add_e2e_test(${prefix}.stdin-pipe ${target} ${ARGN} --stdin-mode pipe)
    zero_add_e2e_test(${prefix}.conditions ${target} ${ARGN} --group conditions)
    zero_add_e2e_test(${prefix}.console ${target} ${ARGN} --group console)
endfunction()

if(ZERO_SANITIZE)
    zero_add_e2e_tests(e2e.linux-sanitize linux --exe $<TARGET_FILE:zero>)
else()
    zero_add_e2e_tests(e2e.linux linux --exe $<TARGET_FILE:zero>)
    # The sanitizer's own start-up makes system calls of its own, so only the plain port is
    # traced, and only it takes injected read errors.
    zero_add_e2e_test(e2e.linux.system-calls linux --exe $<TARGET_FILE:zero> --group system-calls)
    zero_add_e2e_test(e2e.linux.read-errors linux --exe $<TARGET_FILE:zero> --group read-errors)
endif()
if(ZERO_WINDOWS_BUILD)
    zero_add_e2e_tests(e2e.windows windows --exe ${ZERO_WINDOWS_BUILD}/zero.exe --wine)

    # Each errno in the first read: strace injects it into the port, and under Wine a shim over
    # read() that Wine's 32-bit process loads with LD_PRELOAD.
    enable_language(C)
    add_library(zero_read_error_shim SHARED ${CMAKE_CURRENT_LIST_DIR}/read_error_shim.c)
    set_target_properties(zero_read_error_shim PROPERTIES OUTPUT_NAME read_error_shim PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/e2e)
    target_compile_options(zero_read_error_shim PRIVATE -O2 -Wall -Wextra -Werror)
    target_link_libraries(zero_read_error_shim PRIVATE dl)
    zero_add_e2e_test(e2e.windows.read-errors windows --exe ${ZERO_WINDOWS_BUILD}/zero.exe --wine
        --group read-errors --read-error-shim $<TARGET_FILE:zero_read_error_shim>)
endif()
