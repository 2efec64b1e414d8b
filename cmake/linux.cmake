# The Linux i386 port, the unit tests against the fake platform, and the end-to-end suite.
file(GLOB ZERO_LINUX_SOURCES CONFIGURE_DEPENDS src/platform/linux/*.cpp)

set(ZERO_M32 -m32)
if(ZERO_SANITIZE)
    set(ZERO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The runtime without its platform: linked with the real emulation into the port, and with
# the fake into the unit tests.
add_library(zero_runtime_objects OBJECT ${ZERO_PORTABLE_SOURCES})
target_include_directories(zero_runtime_objects PUBLIC src)
target_compile_options(zero_runtime_objects PRIVATE ${ZERO_WARNINGS} ${ZERO_PRODUCT_FLAGS})
target_compile_options(zero_runtime_objects PUBLIC ${ZERO_M32} -O2 -g ${ZERO_SANITIZER_FLAGS})

add_library(zero_linux_platform OBJECT ${ZERO_LINUX_SOURCES})
target_include_directories(zero_linux_platform PUBLIC src)
target_compile_options(zero_linux_platform PRIVATE ${ZERO_WARNINGS} ${ZERO_PRODUCT_FLAGS})
target_compile_options(zero_linux_platform PUBLIC ${ZERO_M32} -O2 -g ${ZERO_SANITIZER_FLAGS})

# The port links musl statically; the sanitizers need glibc, and so do the platform tests, which
# link GoogleTest and glibc's libstdc++: for them zero_linux_platform stays on glibc.
set(ZERO_PRODUCT_PLATFORM zero_linux_platform)
set(ZERO_PRODUCT_LIBC "")
if(NOT ZERO_SANITIZE)
    include(cmake/musl.cmake)
    add_library(zero_linux_platform_musl OBJECT ${ZERO_LINUX_SOURCES})
    target_include_directories(zero_linux_platform_musl PUBLIC src)
    target_compile_options(zero_linux_platform_musl PRIVATE ${ZERO_WARNINGS} ${ZERO_PRODUCT_FLAGS})
    target_compile_options(zero_linux_platform_musl PUBLIC ${ZERO_M32} -O2 -g)
    set(ZERO_PRODUCT_PLATFORM zero_linux_platform_musl)
    set(ZERO_PRODUCT_LIBC zero_musl)
    target_link_libraries(zero_runtime_objects PRIVATE zero_musl)
    target_link_libraries(zero_linux_platform_musl PRIVATE zero_musl)
endif()

add_executable(zero $<TARGET_OBJECTS:zero_runtime_objects> $<TARGET_OBJECTS:${ZERO_PRODUCT_PLATFORM}>)
target_link_libraries(zero PRIVATE ${ZERO_PRODUCT_LIBC})
target_link_options(zero PRIVATE ${ZERO_M32} -no-pie ${ZERO_SANITIZER_FLAGS})
if(NOT ZERO_SANITIZE)
    # Static: the dynamic loader alone would cost more than the whole program.
    target_link_options(zero PRIVATE -static)
    include(cmake/debug_symbols.cmake)
    zero_split_debug_symbols(zero objcopy)
endif()

include(CTest)
if(BUILD_TESTING)
    include(cmake/tests.cmake)
    if(ZERO_PRODUCT_LIBC)
        include(tests/unit/platform/linux/musl/musl_checks.cmake)
    endif()
endif()
include(tests/faults/faults.cmake)
