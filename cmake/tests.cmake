# GoogleTest from Debian's sources, built 32-bit like everything else here.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(CMAKE_C_FLAGS "${CMAKE_C_FLAGS} -m32") # GoogleTest's project also enables C
set(CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS} -m32")
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -m32")
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The runtime again, for the unit tests: the same sources, built so that the fake platform can
# end a "process" by throwing back into the test.
add_library(zero_runtime_for_tests STATIC ${ZERO_PORTABLE_SOURCES})
target_include_directories(zero_runtime_for_tests PUBLIC src tests)
target_compile_options(zero_runtime_for_tests PRIVATE ${ZERO_WARNINGS}
    -fno-omit-frame-pointer -fexceptions)
target_compile_options(zero_runtime_for_tests PUBLIC -m32 -O1 -g ${ZERO_SANITIZER_FLAGS})
target_link_options(zero_runtime_for_tests PUBLIC -m32 ${ZERO_SANITIZER_FLAGS})

file(GLOB ZERO_FAKE_PLATFORM_SOURCES CONFIGURE_DEPENDS tests/fake_platform/*.cpp)
file(GLOB_RECURSE ZERO_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
    tests/unit/core/*.cpp tests/unit/streams/*.cpp tests/unit/faults/*.cpp tests/unit/program/*.cpp)
if(ZERO_UNIT_TEST_SOURCES)
    add_executable(zero_unit_tests ${ZERO_UNIT_TEST_SOURCES} ${ZERO_FAKE_PLATFORM_SOURCES})
    target_compile_options(zero_unit_tests PRIVATE ${ZERO_WARNINGS})
    target_link_libraries(zero_unit_tests PRIVATE zero_runtime_for_tests GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(zero_unit_tests DISCOVERY_TIMEOUT 30)
endif()

# The Linux emulation tested against the real system calls.
file(GLOB ZERO_PLATFORM_TEST_SOURCES CONFIGURE_DEPENDS tests/unit/platform/linux/*.cpp)
if(ZERO_PLATFORM_TEST_SOURCES)
    add_executable(zero_platform_tests ${ZERO_PLATFORM_TEST_SOURCES}
        $<TARGET_OBJECTS:zero_linux_platform>)
    target_include_directories(zero_platform_tests PRIVATE src tests)
    target_compile_options(zero_platform_tests PRIVATE ${ZERO_WARNINGS} -m32 -g ${ZERO_SANITIZER_FLAGS})
    target_link_options(zero_platform_tests PRIVATE -m32 ${ZERO_SANITIZER_FLAGS})
    target_link_libraries(zero_platform_tests PRIVATE GTest::gtest_main)
    include(GoogleTest)
    gtest_discover_tests(zero_platform_tests DISCOVERY_TIMEOUT 30)
endif()

include(tests/e2e/e2e.cmake OPTIONAL)
include(tests/tools/tools.cmake)

# One style for every C++ file, checked with the repository's .clang-format.
find_program(ZERO_CLANG_FORMAT clang-format)
if(ZERO_CLANG_FORMAT)
    file(GLOB_RECURSE ZERO_FORMATTED_SOURCES CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h
        ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h)
    add_test(NAME format COMMAND ${ZERO_CLANG_FORMAT} --dry-run -Werror ${ZERO_FORMATTED_SOURCES})
endif()
