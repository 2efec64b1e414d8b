# Toolchain of the fuzzing harness (the fuzz preset): clang, which brings libFuzzer. The
# harness is built 32-bit by its own flags (tests/fuzz/CMakeLists.txt); the compiler is the
# host's. Configure installs nothing: without clang it stops with one line.
find_program(ZERO_CLANG_CXX clang++)
if(NOT ZERO_CLANG_CXX)
    message(FATAL_ERROR "clang++ is missing: scripts/setup installs it")
endif()
set(CMAKE_CXX_COMPILER ${ZERO_CLANG_CXX})
