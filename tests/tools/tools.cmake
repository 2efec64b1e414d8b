# The developer tools. The report symbolizer end to end: a real report from each executable
# must come back with the function and source line of its address, from the source tree's
# symbolizer and from one installed into an empty folder and run there with nothing but
# python3 on the PATH. The Windows executable's, from the Windows build this tree was told of
# (ZERO_WINDOWS_BUILD), are skipped until that build has made it. The layer check against
# trees with a fault planted in each.
set(ZERO_SYMBOLIZE_TEST ${CMAKE_CURRENT_LIST_DIR}/symbolize_test.py)

add_test(NAME symbolize.linux COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
    --exe $<TARGET_FILE:zero> --fault-program ${CMAKE_BINARY_DIR}/tests/faults/access_violation
    --version ${PROJECT_VERSION})
add_test(NAME symbolize.installed.linux COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
    --installed-from ${CMAKE_BINARY_DIR}
    --fault-program ${CMAKE_BINARY_DIR}/tests/faults/access_violation
    --version ${PROJECT_VERSION})
set_tests_properties(symbolize.linux symbolize.installed.linux PROPERTIES LABELS "tools;linux")
# An install adds to its build folder's record of installed files, which the uninstall of
# release.packages.* removes: one at a time.
set_tests_properties(symbolize.installed.linux PROPERTIES RESOURCE_LOCK install:${CMAKE_BINARY_DIR})
if(ZERO_WINDOWS_BUILD)
    add_test(NAME symbolize.windows COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
        --exe ${ZERO_WINDOWS_BUILD}/zero.exe
        --fault-program ${ZERO_WINDOWS_BUILD}/tests/faults/access_violation.exe
        --version ${PROJECT_VERSION})
    add_test(NAME symbolize.installed.windows COMMAND Python3::Interpreter ${ZERO_SYMBOLIZE_TEST}
        --installed-from ${ZERO_WINDOWS_BUILD}
        --fault-program ${ZERO_WINDOWS_BUILD}/tests/faults/access_violation.exe
        --version ${PROJECT_VERSION})
    set_tests_properties(symbolize.windows symbolize.installed.windows PROPERTIES
        LABELS "tools;windows" SKIP_RETURN_CODE ${ZERO_SKIPPED})
    set_tests_properties(symbolize.installed.windows PROPERTIES
        RESOURCE_LOCK install:${ZERO_WINDOWS_BUILD})
    zero_run_under_wine(symbolize.windows symbolize.installed.windows)
endif()

# The symbolizer against a program of its own that is read and never run, whose source states
# what each of its places must be named: a routine's first byte, a routine without debugging
# information, a chain of inlined routines; and the same program with its debugging
# information damaged. It is linked like the product's static executables, which the
# sanitized build does not make.
if(NOT ZERO_SANITIZE)
    add_executable(symbolize_fixture ${CMAKE_CURRENT_LIST_DIR}/symbolize_fixture.cpp)
    target_link_libraries(symbolize_fixture PRIVATE zero_product_flags zero_product_link)
    set_target_properties(symbolize_fixture PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tools)
    add_test(NAME symbolize.lines COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/symbolize_lines_test.py --fixture $<TARGET_FILE:symbolize_fixture>)
    set_tests_properties(symbolize.lines PROPERTIES LABELS tools)
endif()

# What the symbolizer needs, named in one line when it is missing: a Python of 3.10 or later
# (an older one played by this one), pyelftools; and on Windows a Python to run it with, which
# symbolize.cmd looks for (run by Wine's cmd, with no Python, or one played by a small Windows
# program).
add_test(NAME symbolize.needs COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/symbolize_needs_test.py)
set_tests_properties(symbolize.needs PROPERTIES LABELS tools)
if(ZERO_WINDOWS_BUILD)
    add_test(NAME symbolize.cmd COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/symbolize_cmd_test.py)
    set_tests_properties(symbolize.cmd PROPERTIES LABELS "tools;windows"
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
    zero_run_under_wine(symbolize.cmd)
endif()

# The symbolizer's decisions that need no executable: the call instructions it recognises
# in front of an address, and how it shows a source path.
add_test(NAME symbolize.parts COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/symbolize_parts_test.py)
set_tests_properties(symbolize.parts PROPERTIES LABELS tools)

# The one table of fault codes: what the symbolizer takes from it, what the generator makes
# of it for the fault filter, and the rows that neither accepts.
add_test(NAME fault_codes COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/fault_codes_test.py)
set_tests_properties(fault_codes PROPERTIES LABELS tools)

add_test(NAME check_layers COMMAND Python3::Interpreter
    ${CMAKE_CURRENT_LIST_DIR}/check_layers_test.py)
set_tests_properties(check_layers PROPERTIES LABELS tools)

# The portable layers are freestanding: the runtime library of each target uses nothing but
# the platform and the block moves (the sanitized build's also uses the sanitizers' runtime).
# The Windows build's is checked from here, when it exists.
set(ZERO_RUNTIME_IMPORTS ${CMAKE_CURRENT_LIST_DIR}/runtime_imports.py)
if(NOT ZERO_SANITIZE)
    add_test(NAME runtime_imports.linux COMMAND Python3::Interpreter ${ZERO_RUNTIME_IMPORTS}
        --target linux --build ${CMAKE_BINARY_DIR})
    set_tests_properties(runtime_imports.linux PROPERTIES LABELS "tools;linux")
endif()
if(ZERO_WINDOWS_BUILD)
    add_test(NAME runtime_imports.windows COMMAND Python3::Interpreter ${ZERO_RUNTIME_IMPORTS}
        --target windows --build ${ZERO_WINDOWS_BUILD})
    set_tests_properties(runtime_imports.windows PROPERTIES LABELS "tools;windows"
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
endif()

# What zero.exe's image header promises a Windows user: KERNEL32 imports only, and exactly the
# program's calls; a fixed base without relocations; NX and terminal-server awareness; no
# memory carried in the image.
if(ZERO_WINDOWS_BUILD)
    add_test(NAME windows_image COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/windows_image.py --exe ${ZERO_WINDOWS_BUILD}/zero.exe)
    set_tests_properties(windows_image PROPERTIES LABELS "tools;windows" SKIP_RETURN_CODE ${ZERO_SKIPPED})
endif()

# Every label of this tree is documented in README.md, and ctest -L selects each one alone.
add_test(NAME labels COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/labels_test.py
    --build ${CMAKE_BINARY_DIR} --readme ${CMAKE_SOURCE_DIR}/README.md)
set_tests_properties(labels PROPERTIES LABELS tools)

# What the port promises a Linux user: static, at a fixed address, no C library in it and none
# of a C library's thread set-up in its run.
if(NOT ZERO_SANITIZE)
    add_test(NAME linux_image COMMAND Python3::Interpreter
        ${CMAKE_CURRENT_LIST_DIR}/linux_image.py --exe $<TARGET_FILE:zero>)
    set_tests_properties(linux_image PROPERTIES LABELS "tools;linux")
endif()
