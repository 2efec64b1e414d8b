# The runtime: the portable layers as one static library, and the flags that the product's own
# code is built with. Each target's file (linux.cmake, windows.cmake) adds its platform library
# zero_platform and what the target needs to these.
#
#   zero_abi            what every object and every link of the target needs (a fixed address,
#                       the sanitizers): the unit tests take it as well
#   zero_product_flags  the compile options of the product's code, on top of zero_abi
#   zero_product_link   how the product and the fault programs are linked
#   zero_runtime        src/core, src/streams, src/faults, src/frame
#   zero_program        src/program, the product's own top, as objects
#   zero_platform       src/platform/<target>, from the target's file
#   ZERO_START          where the target has one, the object library of the entry point that
#                       every executable of the product's kind takes
# The product's warnings, and how its code is compiled: the product's flags on every target, and
# in the fuzzing harness's build of the runtime (tests/fuzz), which takes both lists from here.
set(ZERO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
set(ZERO_PRODUCT_OPTIONS -O2 -g -fno-exceptions -fno-rtti -fno-omit-frame-pointer
    -fno-asynchronous-unwind-tables)

add_library(zero_abi INTERFACE)
# Reproducible builds: the debug information names the sources relative to the source tree
# (src/core/memory.cpp) and the folder of the compilation as ".", so that no builder's path is
# written into what ships and two checkouts in different folders build the same bytes. The
# build folder's map comes last: the last matching map wins, and the build folder may lie
# inside the source tree.
target_compile_options(zero_abi INTERFACE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

add_library(zero_product_flags INTERFACE)
# Freestanding: the product's code takes nothing from a C library but the block moves (memcpy,
# memmove, memset), which each platform provides.
target_compile_options(zero_product_flags INTERFACE ${ZERO_WARNINGS} ${ZERO_PRODUCT_OPTIONS}
    -ffreestanding)
target_link_libraries(zero_product_flags INTERFACE zero_abi)
# Those block moves, which both platforms build from src/platform/common: the compiler must not
# turn the loops of our own memcpy and friends back into calls to themselves.
set_source_files_properties(src/platform/common/memory_functions.cpp
    PROPERTIES COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)

add_library(zero_product_link INTERFACE)

# The runtime holds every layer below the program; the program's own sources are the top that
# each executable brings: the product its src/program, a fault program its own body.
file(GLOB ZERO_RUNTIME_SOURCES CONFIGURE_DEPENDS
    src/core/*.cpp src/streams/*.cpp src/faults/*.cpp src/frame/*.cpp)
file(GLOB ZERO_PROGRAM_SOURCES CONFIGURE_DEPENDS src/program/*.cpp)

add_library(zero_runtime STATIC ${ZERO_RUNTIME_SOURCES})
target_include_directories(zero_runtime PUBLIC src)
target_link_libraries(zero_runtime PUBLIC zero_abi PRIVATE zero_product_flags)
add_dependencies(zero_runtime zero_layers)
include(cmake/fault_codes.cmake)
zero_generate_fault_codes(zero_runtime)

# The program on top of the runtime, as objects: the product links them, and so do the unit
# tests that run the whole program against the fake platform.
add_library(zero_program OBJECT ${ZERO_PROGRAM_SOURCES})
target_link_libraries(zero_program PUBLIC zero_runtime PRIVATE zero_product_flags)

# The main sequence runs with the frame reference none, where every walk of the frame chain
# ends; it must never take the frame-pointer register for anything else.
set_source_files_properties(src/program/main_sequence.cpp PROPERTIES COMPILE_OPTIONS -ffixed-ebp)

# Links an executable of the product's kind (the product, a fault program) after its own
# objects: the runtime, then the platform below it, in one pass. The platform calls nothing
# of the runtime; its process start calls the process_entry of the executable's own top.
function(zero_link_runtime target)
    if(ZERO_START)
        target_link_libraries(${target} PRIVATE ${ZERO_START})
    endif()
    target_link_libraries(${target} PRIVATE zero_runtime zero_platform zero_product_link)
endfunction()

function(zero_add_product)
    add_executable(zero)
    target_link_libraries(zero PRIVATE zero_program)
    zero_link_runtime(zero)
endfunction()
