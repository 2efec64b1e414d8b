# The Linux i386 port: the Win32 calls that the program makes, emulated over POSIX.
target_compile_options(zero_abi INTERFACE -m32)
target_link_options(zero_abi INTERFACE -m32)
if(ZERO_SANITIZE)
    set(ZERO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
    target_link_options(zero_abi INTERFACE ${ZERO_SANITIZER_FLAGS})
endif()

file(GLOB ZERO_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)
add_library(zero_platform STATIC ${ZERO_PLATFORM_SOURCES})
target_include_directories(zero_platform PUBLIC src)
target_link_libraries(zero_platform PUBLIC zero_abi PRIVATE zero_product_flags)
add_dependencies(zero_platform zero_layers)

# Static: the dynamic loader alone would cost more than the whole program. The sanitizers'
# runtimes are shared libraries. The C library is the platform's business alone: zero_runtime
# is freestanding, so another C library changes only zero_platform's headers and
# zero_product_link's start files and archives, which the product and the fault programs share.
target_link_options(zero_product_link INTERFACE -no-pie $<$<NOT:$<BOOL:${ZERO_SANITIZE}>>:-static>)

zero_add_product()
if(NOT ZERO_SANITIZE)
    include(cmake/debug_symbols.cmake)
    zero_split_debug_symbols(zero objcopy)
endif()
