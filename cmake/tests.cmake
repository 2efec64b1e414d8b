# The tests of the Linux build. Labels say what a test covers, so that one area runs alone
# (ctest --preset linux -L layer:streams): its kind (unit, e2e, fault-programs, tools, format,
# release, wine), the layer of a unit test (layer:core, layer:streams, ...), the target an
# executable test runs (linux, windows). ctest -L takes a regular expression, which matches
# inside a label too, so no label is a part of another.

# The Windows build whose executables this tree tests under Wine: the linux preset names
# build/windows. Empty, the Windows tests are not registered.
set(ZERO_WINDOWS_BUILD "" CACHE PATH
    "The Windows build folder whose executables the tests run under Wine (empty: none)")
if(ZERO_WINDOWS_BUILD)
    # The Wine prefix of this tree's tests, in this tree's folder.
    set(ZERO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
else()
    message(STATUS "The Windows executable's tests are not registered: ZERO_WINDOWS_BUILD "
        "names no Windows build (the linux preset names build/windows)")
endif()

# Makes tests run Windows programs: under the Wine server of this tree's prefix.
function(zero_run_under_wine)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine
        ENVIRONMENT ZERO_WINE_PREFIX=${ZERO_WINE_PREFIX})
endfunction()

# GoogleTest as Debian builds it for i386 (libgtest-dev:i386), found through the toolchain's
# library architecture.
find_package(GTest REQUIRED)
include(GoogleTest)

# The tests' own code: the product's warnings, built as it was written to be debugged.
add_library(zero_test_flags INTERFACE)
target_compile_options(zero_test_flags INTERFACE ${ZERO_WARNINGS} -O1 -g)

# Registers the tests of a GoogleTest executable, labelled unit and layer:<layer>. The
# labels are set by a file of our own that CTest reads after the list of discovered tests:
# gtest_discover_tests passes a list-valued property on as separate words.
function(zero_discover_tests target layer)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 30)
    set(labels ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labels} "if(${target}_TESTS)\n"
        "    set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"unit;layer:${layer}\")\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels})
endfunction()

# The runtime's unit tests run the shipped library against the scripted fake platform, one
# executable per layer. The fake ends a "process" by a longjmp back into the test, which
# needs nothing of the library's build.
file(GLOB ZERO_FAKE_PLATFORM_SOURCES CONFIGURE_DEPENDS tests/fake_platform/*.cpp)
add_library(zero_fake_platform OBJECT ${ZERO_FAKE_PLATFORM_SOURCES})
target_include_directories(zero_fake_platform PUBLIC tests)
target_link_libraries(zero_fake_platform PUBLIC zero_runtime GTest::gtest PRIVATE zero_test_flags)

foreach(layer IN ITEMS core streams faults frame program)
    file(GLOB sources CONFIGURE_DEPENDS tests/unit/${layer}/*.cpp)
    if(NOT sources)
        continue()
    endif()
    add_executable(zero_${layer}_tests ${sources})
    target_link_libraries(zero_${layer}_tests PRIVATE zero_test_flags zero_fake_platform
        zero_program zero_runtime GTest::gtest_main)
    zero_discover_tests(zero_${layer}_tests ${layer})
endforeach()

# The Linux emulation against the real system calls, inside the port's own process start: the
# platform library that the port links, started from the C library's main().
file(GLOB ZERO_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/platform/linux/*.cpp)
add_executable(zero_platform_tests ${ZERO_PLATFORM_TEST_SOURCES})
target_include_directories(zero_platform_tests PRIVATE tests)
target_link_libraries(zero_platform_tests PRIVATE zero_test_flags zero_hosted_entry zero_platform
    GTest::gtest)
zero_discover_tests(zero_platform_tests platform)

# One Wine server for every test that runs a Windows executable, in this tree's prefix,
# started (and warmed up) before the first of them and stopped after the last.
if(ZERO_WINDOWS_BUILD)
    set(ZERO_WINE ${CMAKE_SOURCE_DIR}/tools/wine)
    add_test(NAME wine.start COMMAND Python3::Interpreter ${ZERO_WINE} start
        --windows-build ${ZERO_WINDOWS_BUILD})
    add_test(NAME wine.stop COMMAND Python3::Interpreter ${ZERO_WINE} stop)
    set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 600 LABELS wine)
    set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120 LABELS wine)
    set_tests_properties(wine.start wine.stop PROPERTIES
        ENVIRONMENT ZERO_WINE_PREFIX=${ZERO_WINE_PREFIX})
endif()

include(tests/e2e/e2e.cmake)
zero_add_fault_tests()
zero_add_conversion_tests()
include(tests/tools/tools.cmake)
include(tests/release/release.cmake)

# One style for every C++ file, checked with the repository's .clang-format; without
# clang-format the test says so and skips.
find_program(ZERO_CLANG_FORMAT clang-format)
if(ZERO_CLANG_FORMAT)
    file(GLOB_RECURSE ZERO_FORMATTED_SOURCES CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
        ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h)
    add_test(NAME format COMMAND ${ZERO_CLANG_FORMAT} --dry-run -Werror ${ZERO_FORMATTED_SOURCES})
else()
    add_test(NAME format COMMAND Python3::Interpreter -c
        "print('skipped: clang-format is missing (scripts/setup installs it)'); raise SystemExit(${ZERO_SKIPPED})")
endif()
set_tests_properties(format PROPERTIES LABELS format SKIP_RETURN_CODE ${ZERO_SKIPPED})

# A build type given at configure leaves one -O on every compile line (CMakeLists.txt); and the
# bench's decisions that need no run: the interval of a median, the verdicts, the relay calls.
add_test(NAME build_type COMMAND Python3::Interpreter
    ${CMAKE_SOURCE_DIR}/tests/tools/build_type_test.py --source ${CMAKE_SOURCE_DIR})
add_test(NAME bench.measure COMMAND Python3::Interpreter
    ${CMAKE_SOURCE_DIR}/tests/tools/bench_measure_test.py)
set_tests_properties(build_type bench.measure PROPERTIES LABELS tools)
# The bench's OS-call probe makes the port's system calls on the typical input; the sanitized
# port makes the sanitizer's too.
if(NOT ZERO_SANITIZE)
    add_test(NAME bench.os_calls_probe COMMAND Python3::Interpreter
        ${CMAKE_SOURCE_DIR}/tests/tools/os_calls_probe_test.py --zero $<TARGET_FILE:zero>)
    set_tests_properties(bench.os_calls_probe PROPERTIES LABELS "tools;linux"
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
endif()

# The Python tests import the project's package, tools/zero_tools, from this source tree: every
# test finds tools/ first on its PYTHONPATH, set here once for all of them.
get_property(ZERO_TESTS DIRECTORY PROPERTY TESTS)
set_property(TEST ${ZERO_TESTS} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    PYTHONPATH=path_list_prepend:${CMAKE_SOURCE_DIR}/tools)
