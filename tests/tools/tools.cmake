# The developer tools. The report symbolizer end to end: a real report from each executable
# must come back with the function and source line of its address; the Windows executable's
# run is skipped (77) until the windows preset has built it, and made from the plain Linux
# build only, so that it runs once. The layer check against trees with a fault planted in
# each.
set(ZERO_SYMBOLIZE_TEST ${CMAKE_CURRENT_LIST_DIR}/symbolize_test.py)

add_test(NAME symbolize.linux COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
    --exe $<TARGET_FILE:zero> --fault-program ${CMAKE_BINARY_DIR}/tests/faults/access_violation)
set_tests_properties(symbolize.linux PROPERTIES LABELS "tools;linux")
if(NOT ZERO_SANITIZE)
    add_test(NAME symbolize.windows COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
        --exe ${ZERO_BUILD_ROOT}/windows/zero.exe
        --fault-program ${ZERO_BUILD_ROOT}/windows/tests/faults/access_violation.exe)
    set_tests_properties(symbolize.windows PROPERTIES LABELS "tools;windows"
        SKIP_RETURN_CODE 77 FIXTURES_REQUIRED wine)
endif()

add_test(NAME check_layers COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.py)
set_tests_properties(check_layers PROPERTIES LABELS tools)

# The portable layers are freestanding: the runtime library of each target uses nothing but
# the platform and the block moves (the sanitized build's also uses the sanitizers' runtime).
# The Windows build's is checked from here, when it exists.
if(NOT ZERO_SANITIZE)
    set(ZERO_RUNTIME_IMPORTS ${CMAKE_CURRENT_LIST_DIR}/runtime_imports.py)
    add_test(NAME runtime_imports.linux COMMAND Python3::Interpreter ${ZERO_RUNTIME_IMPORTS}
        --target linux --build ${CMAKE_BINARY_DIR})
    add_test(NAME runtime_imports.windows COMMAND Python3::Interpreter ${ZERO_RUNTIME_IMPORTS}
        --target windows --build ${ZERO_BUILD_ROOT}/windows)
    set_tests_properties(runtime_imports.linux PROPERTIES LABELS "tools;linux")
    set_tests_properties(runtime_imports.windows PROPERTIES LABELS "tools;windows"
        SKIP_RETURN_CODE 77)
endif()

# What zero.exe's image header promises a Windows user: KERNEL32 imports only, and exactly the
# program's calls; a fixed base without relocations; NX and terminal-server awareness; no
# memory carried in the image.
if(NOT ZERO_SANITIZE)
    add_test(NAME windows_image COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/windows_image.py --exe ${ZERO_BUILD_ROOT}/windows/zero.exe)
    set_tests_properties(windows_image PROPERTIES LABELS "tools;windows" SKIP_RETURN_CODE 77)
endif()

# What the port promises a Linux user: static, at a fixed address, no C library in it and none
# of a C library's thread set-up in its run.
if(NOT ZERO_SANITIZE)
    add_test(NAME linux_image COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/linux_image.py --exe $<TARGET_FILE:zero>)
    set_tests_properties(linux_image PROPERTIES LABELS "tools;linux")
endif()
