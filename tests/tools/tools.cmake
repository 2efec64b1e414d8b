# The report symbolizer, end to end: a real report from each executable must come back with
# the function and source line of its address. The Windows executable is built by the windows
# preset; its run is skipped until it exists, and made from the plain Linux build only, so it
# runs once.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT DEFINED ZERO_WINDOWS_EXE)
    set(ZERO_WINDOWS_EXE ${CMAKE_SOURCE_DIR}/build/windows/zero.exe)
endif()
set(ZERO_SYMBOLIZE_TEST ${CMAKE_CURRENT_LIST_DIR}/symbolize_test.py)

add_test(NAME symbolize.linux COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
    --exe $<TARGET_FILE:zero> --fault-program ${CMAKE_BINARY_DIR}/tests/faults/access_violation)
if(NOT ZERO_SANITIZE)
    get_filename_component(ZERO_WINDOWS_BUILD ${ZERO_WINDOWS_EXE} DIRECTORY)
    add_test(NAME symbolize.windows COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
        --exe ${ZERO_WINDOWS_EXE} --fault-program ${ZERO_WINDOWS_BUILD}/tests/faults/access_violation.exe)
    set_tests_properties(symbolize.windows PROPERTIES SKIP_RETURN_CODE 77)
endif()
