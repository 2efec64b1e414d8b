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

# No C runtime: the entry point is the platform's own, and it must be taken from the archive.
target_link_options(zero_product_link INTERFACE
    -nostdlib -nostartfiles -Wl,-e,_mainCRTStartup -Wl,-u,_mainCRTStartup
    -Wl,--subsystem,console
    "SHELL:-Xlinker --stack -Xlinker 67107839,4096"
    -Wl,--disable-dynamicbase -Wl,--disable-reloc-section -Wl,--nxcompat -Wl,--tsaware -Wl,--large-address-aware
    -Wl,--gc-sections)
target_link_libraries(zero_product_link INTERFACE kernel32 gcc)

zero_add_product()
set_target_properties(zero PROPERTIES SUFFIX .exe)
include(cmake/debug_symbols.cmake)
zero_split_debug_symbols(zero i686-w64-mingw32-objcopy)
