# The Linux i386 port: the Win32 calls that the program makes, emulated over the kernel's own
# system calls, with no C library (src/platform/linux/README.md).
#
# One platform library, zero_platform, serves every executable of this build: the port and the
# fault programs, which start at the platform's own entry point, and the platform's unit tests
# and the sanitized port, which run on the C library and start from its main(). Its objects
# take nothing from a C library, so they join either kind of program. The entry points are
# objects of their own that only the executables take:
#
#   zero_entry          _start, for the executables without a C library, with the block moves
#                       (memcpy, memmove, memset, memcmp) shared with the Windows platform
#   zero_hosted_entry   main(), for the executables on the C library, which has its own
#                       block moves
#
# Code made position-independent, the compiler's default here, would only pay for it, a call
# for every access to a global: every executable of this build is linked at a fixed address. A
# stack protector would read its canary through a thread pointer that nothing sets up.
target_compile_options(zero_abi INTERFACE -fno-pie)
target_link_options(zero_abi INTERFACE -no-pie)
target_compile_options(zero_product_flags INTERFACE -fno-stack-protector
    -ffunction-sections -fdata-sections)
if(ZERO_SANITIZE)
    set(ZERO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
    target_link_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
endif()

file(GLOB ZERO_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
# The sanitizer must be told of the main thread's move to its own stack; no other build has
# anyone to tell.
if(ZERO_SANITIZE)
    set(ZERO_STACK_SWITCH src/platform/linux/stack_switch/sanitized.cpp)
else()
    set(ZERO_STACK_SWITCH src/platform/linux/stack_switch/plain.cpp)
endif()
add_library(zero_platform STATIC ${ZERO_PLATFORM_SOURCES} ${ZERO_STACK_SWITCH})
target_include_directories(zero_platform PUBLIC src)
target_link_libraries(zero_platform PUBLIC zero_abi PRIVATE zero_product_flags)
add_dependencies(zero_platform zero_layers)

add_library(zero_entry OBJECT src/platform/linux/entry/entry.cpp
    src/platform/common/memory_functions.cpp)
target_include_directories(zero_entry PRIVATE src)
target_link_libraries(zero_entry PRIVATE zero_abi zero_product_flags)
add_dependencies(zero_entry zero_layers)

add_library(zero_hosted_entry OBJECT src/platform/linux/entry/hosted_entry.cpp)
target_include_directories(zero_hosted_entry PRIVATE src)
target_link_libraries(zero_hosted_entry PRIVATE zero_abi zero_product_flags)
add_dependencies(zero_hosted_entry zero_layers)

if(ZERO_SANITIZE)
    # The sanitizers' runtimes are shared libraries on the C library, which starts the process.
    set(ZERO_START zero_hosted_entry)
else()
    # Static and complete: nothing but the program's own objects, and libgcc for the helpers
    # the compiler may call (64-bit division). The collection keeps only what is reached. The
    # constants share the code's segment (-z noseparate-code): one mapping instead of three
    # for the headers, the code and the constants takes fewer page faults in every run and
    # less room on disk; the data and the stacks stay not executable.
    set(ZERO_START zero_entry)
    target_link_options(zero_product_link INTERFACE -static -nostdlib -Wl,--gc-sections
        -Wl,--build-id=none -Wl,-z,noseparate-code)
    target_link_libraries(zero_product_link INTERFACE gcc)
endif()

zero_add_product()
if(NOT ZERO_SANITIZE)
    include(cmake/debug_symbols.cmake)
    zero_split_debug_symbols(zero objcopy)
endif()
