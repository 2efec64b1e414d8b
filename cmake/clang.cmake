# Toolchain of the fuzzing harness (the fuzz preset): clang, which brings libFuzzer, making 32-bit
# x86 code like the product's own toolchain (cmake/linux-i386.cmake). Configure installs
# nothing: without clang it stops with one line.
find_program(ZERO_CLANG_CXX clang++)
if(NOT ZERO_CLANG_CXX)
    message(FATAL_ERROR "clang++ is missing: scripts/setup installs it")
endif()
set(CMAKE_CXX_COMPILER ${ZERO_CLANG_CXX})
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
