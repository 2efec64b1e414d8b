# The runtime: the portable layers as one static library, and the flags that the product's own
# code is built with. Each target's file (linux.cmake, windows.cmake) adds its platform library
# zero_platform and what the target needs to these.
#
#   zero_abi            what every object and every link of the target needs (a fixed address,
#                       the sanitizers): the unit tests take it as well
#   zero_product_flags  the compile options of the product's code, on top of zero_abi
#   zero_product_link   how the product and the fault programs are linked
#   zero_runtime        src/core, src/streams, src/faults, src/program
#   zero_platform       src/platform/<target>, from the target's file
#   ZERO_START          where the target has one, the object library of the entry point that
#                       every executable of the product's kind takes
set(ZERO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)

add_library(zero_abi INTERFACE)

add_library(zero_product_flags INTERFACE)
target_compile_options(zero_product_flags INTERFACE ${ZERO_WARNINGS} -O2 -g
    -fno-exceptions -fno-rtti -fno-omit-frame-pointer -fno-asynchronous-unwind-tables)
target_link_libraries(zero_product_flags INTERFACE zero_abi)

add_library(zero_product_link INTERFACE)

file(GLOB ZERO_RUNTIME_SOURCES CONFIGURE_DEPENDS
    src/core/*.cpp src/streams/*.cpp src/faults/*.cpp src/program/*.cpp)
add_library(zero_runtime STATIC ${ZERO_RUNTIME_SOURCES})
target_include_directories(zero_runtime PUBLIC src)
# Freestanding: the portable layers take nothing from a C library but the block moves
# (memcpy, memmove, memset), which each platform provides.
target_compile_options(zero_runtime PRIVATE -ffreestanding)
target_link_libraries(zero_runtime PUBLIC zero_abi PRIVATE zero_product_flags)
add_dependencies(zero_runtime zero_layers)

# The main sequence runs with the frame reference none, where every walk of the frame chain
# ends; it must never take the frame-pointer register for anything else.
set_source_files_properties(src/program/main_sequence.cpp PROPERTIES COMPILE_OPTIONS -ffixed-ebp)

# Links an executable of the product's kind (the product, a fault program): its own objects,
# then the runtime and the platform, which call each other, searched until nothing more is
# found. A routine the executable defines itself, such as a fault program's process_entry,
# keeps the library's member that defines it out.
function(zero_link_runtime target)
    if(ZERO_START)
        target_link_libraries(${target} PRIVATE ${ZERO_START})
    endif()
    target_link_libraries(${target} PRIVATE
        "$<LINK_GROUP:RESCAN,zero_runtime,zero_platform>" zero_product_link)
endfunction()

# The product: nothing but the two libraries. CMake wants a source for every executable, so
# it gets an empty one.
function(zero_add_product)
    set(source ${CMAKE_BINARY_DIR}/product.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// zero is the runtime and its platform; all of it comes from them.\n")
    endif()
    add_executable(zero ${source})
    zero_link_runtime(zero)
endfunction()
