# The product: a freestanding PE32 console executable that imports from KERNEL32.dll only.
file(GLOB ZERO_WINDOWS_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)

add_executable(zero ${ZERO_PORTABLE_SOURCES} ${ZERO_WINDOWS_SOURCES})
set_target_properties(zero PROPERTIES OUTPUT_NAME zero SUFFIX .exe)
target_include_directories(zero PRIVATE src)
target_compile_options(zero PRIVATE ${ZERO_WARNINGS} ${ZERO_PRODUCT_FLAGS}
    -O2 -g -ffreestanding -ffunction-sections)
# No -fdata-sections: with a section per object the PE toolchain gives zero-initialised data
# file contents, and the memory region alone would weigh 512 MiB.
# Our own memcpy and friends must not be turned back into calls to themselves.
set_source_files_properties(src/platform/windows/memory_functions.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-tree-loop-distribute-patterns")
target_link_options(zero PRIVATE
    -nostdlib -nostartfiles -Wl,-e,_mainCRTStartup
    -Wl,--subsystem,console
    "SHELL:-Xlinker --stack -Xlinker 67107839,4096"
    -Wl,--disable-dynamicbase -Wl,--disable-reloc-section -Wl,--nxcompat -Wl,--tsaware -Wl,--large-address-aware
    -Wl,--gc-sections)
target_link_libraries(zero PRIVATE kernel32 gcc)
include(cmake/debug_symbols.cmake)
zero_split_debug_symbols(zero i686-w64-mingw32-objcopy)
include(tests/faults/faults.cmake)
