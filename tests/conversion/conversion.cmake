# The conversion in pieces against the system's own conversion calls: a program linked like
# the product, with a process_entry of its own, built by the Windows build and run by the
# Linux build's tests under Wine, from the Windows build it was told of (ZERO_WINDOWS_BUILD).
# It skips while that build has not made it.
if(ZERO_TARGET STREQUAL "windows")
    add_executable(conversion_pieces_match_whole ${CMAKE_CURRENT_LIST_DIR}/pieces_match_whole.cpp)
    set_target_properties(conversion_pieces_match_whole PROPERTIES
        OUTPUT_NAME pieces_match_whole SUFFIX .exe
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/conversion)
    target_link_libraries(conversion_pieces_match_whole PRIVATE zero_product_flags)
    zero_link_runtime(conversion_pieces_match_whole)
endif()

function(zero_add_conversion_tests)
    if(NOT ZERO_WINDOWS_BUILD)
        return()
    endif()
    add_test(NAME conversion/windows/pieces_match_whole
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_under_wine.py
            ${ZERO_WINDOWS_BUILD}/tests/conversion/pieces_match_whole.exe)
    set_tests_properties(conversion/windows/pieces_match_whole PROPERTIES
        LABELS "conversion;windows" TIMEOUT 300 SKIP_RETURN_CODE ${ZERO_SKIPPED})
    zero_run_under_wine(conversion/windows/pieces_match_whole)
endfunction()
