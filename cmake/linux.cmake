# The Linux i386 port: the Win32 calls that the program makes, emulated over POSIX.
#
# The port links musl statically: its start-up costs a fraction of glibc's. The sanitizers need
# glibc, so the sanitized port stays on it. The runtime is freestanding and serves both; only the
# platform library and the link of the product and the fault programs change with the C library.
if(ZERO_SANITIZE)
    set(zero_default_libc glibc)
else()
    set(zero_default_libc musl)
endif()
set(ZERO_LIBC ${zero_default_libc} CACHE STRING "The C library of the Linux port: musl or glibc")
set_property(CACHE ZERO_LIBC PROPERTY STRINGS musl glibc)
if(ZERO_SANITIZE AND ZERO_LIBC STREQUAL "musl")
    message(FATAL_ERROR "The sanitizers need glibc: configure linux-sanitize with ZERO_LIBC=glibc")
endif()

# Code made position-independent, the compiler's default here, would only pay for it, a call
# for every access to a global: every executable of this build is linked at a fixed address.
target_compile_options(zero_abi INTERFACE -m32 -fno-pie)
target_link_options(zero_abi INTERFACE -m32 -no-pie)
if(ZERO_SANITIZE)
    set(ZERO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
    target_link_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
endif()

file(GLOB ZERO_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)

# Builds the emulation as a library against the C library that `libc_target` brings (none:
# the compiler's own, glibc).
function(zero_add_linux_platform name libc_target)
    add_library(${name} STATIC ${ZERO_PLATFORM_SOURCES})
    target_include_directories(${name} PUBLIC src)
    target_link_libraries(${name} PUBLIC zero_abi PRIVATE zero_product_flags ${libc_target})
    add_dependencies(${name} zero_layers)
endfunction()

if(ZERO_LIBC STREQUAL "musl")
    include(cmake/musl.cmake)
    zero_add_linux_platform(zero_platform zero_musl)
    target_link_libraries(zero_product_link INTERFACE zero_musl)
    # The platform tests link GoogleTest and glibc's libstdc++, which musl's objects cannot
    # join: they run the same sources built on glibc, and a check of its own runs the
    # conversions, where the two libraries differ, on musl.
    zero_add_linux_platform(zero_platform_glibc "")
    set(ZERO_PLATFORM_TESTED zero_platform_glibc)
else()
    zero_add_linux_platform(zero_platform "")
    set(ZERO_PLATFORM_TESTED zero_platform)
endif()

# Static: the dynamic loader alone would cost more than the whole program. The sanitizers'
# runtimes are shared libraries.
target_link_options(zero_product_link INTERFACE $<$<NOT:$<BOOL:${ZERO_SANITIZE}>>:-static>)

zero_add_product()
if(NOT ZERO_SANITIZE)
    include(cmake/debug_symbols.cmake)
    zero_split_debug_symbols(zero objcopy)
endif()
