# The product: a freestanding PE32 console executable that imports from KERNEL32.dll only.
# -ffunction-sections and the linker's --gc-sections keep only what is called. No
# -fdata-sections: with a section per object the PE toolchain stores zero-initialised data
# (the standard streams' buffers, the memory manager's fallback region) in the file, which
# grows by more than the collection saves.
target_compile_options(zero_product_flags INTERFACE -ffunction-sections)

file(GLOB ZERO_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
add_library(zero_platform STATIC ${ZERO_PLATFORM_SOURCES} src/platform/common/memory_functions.cpp)
target_include_directories(zero_platform PUBLIC src)
target_link_libraries(zero_platform PUBLIC zero_abi PRIVATE zero_product_flags)
add_dependencies(zero_platform zero_layers)

# The main thread's stack: the reservation is the platform's constant, which the Linux port
# reserves too, and one page is committed from the start.
file(STRINGS src/platform/platform.h ZERO_STACK_RESERVATION
    REGEX "^constexpr uintptr_t main_stack_reservation = [0-9']+;$")
string(REGEX REPLACE "[^=]*= ([0-9']+).*" "\\1" ZERO_STACK_RESERVATION "${ZERO_STACK_RESERVATION}")
string(REPLACE "'" "" ZERO_STACK_RESERVATION "${ZERO_STACK_RESERVATION}")
if(NOT ZERO_STACK_RESERVATION MATCHES "^[0-9]+$")
    message(FATAL_ERROR "src/platform/platform.h: no line of main_stack_reservation to read")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/platform/platform.h)

# No C runtime: the entry point is the platform's own, and it must be taken from the archive.
target_link_options(zero_product_link INTERFACE
    -nostdlib -nostartfiles -Wl,-e,_mainCRTStartup -Wl,-u,_mainCRTStartup
    -Wl,--subsystem,console
    "SHELL:-Xlinker --stack -Xlinker ${ZERO_STACK_RESERVATION},4096"
    -Wl,--disable-dynamicbase -Wl,--disable-reloc-section -Wl,--nxcompat -Wl,--tsaware -Wl,--large-address-aware
    -Wl,--gc-sections)
target_link_libraries(zero_product_link INTERFACE kernel32 gcc)

zero_add_product()
set_target_properties(zero PROPERTIES SUFFIX .exe)
include(cmake/debug_symbols.cmake)
zero_split_debug_symbols(zero i686-w64-mingw32-objcopy)
