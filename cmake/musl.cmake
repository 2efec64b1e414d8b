# musl for i386, the C library of the Linux port: an interface target, zero_musl, that a target
# links to be compiled against musl's headers and linked statically with musl's start files,
# libc.a and libgcc, in place of glibc's. The rest of the build (the unit tests, GoogleTest,
# the sanitized port) stays on glibc.
#
# Debian's musl-dev:i386 cannot be installed beside g++-multilib, so scripts/setup-musl
# unpacks the two packages into build/musl; a tree that is not there yet is brought in here.
set(ZERO_MUSL_ROOT ${CMAKE_SOURCE_DIR}/build/musl CACHE PATH
    "Where musl:i386 and musl-dev:i386 are unpacked (scripts/setup-musl)")
set(musl_lib ${ZERO_MUSL_ROOT}/usr/lib/i386-linux-musl)
set(musl_include ${ZERO_MUSL_ROOT}/usr/include/i386-linux-musl)
if(NOT EXISTS ${musl_lib}/libc.a)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/setup-musl RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS ${musl_lib}/libc.a)
        message(FATAL_ERROR "musl for i386 is not in ${ZERO_MUSL_ROOT}; run scripts/setup-musl")
    endif()
endif()

# -nostdinc drops every system folder, the compiler's own with glibc's: gcc's headers (stddef.h,
# stdarg.h, the intrinsics) and libstdc++'s header-only parts are named again, as the compiler
# reports them for -m32, with musl's headers in place of /usr/include.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-file-name=include
    OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -print-libgcc-file-name
    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m32 -x c++ -E -v -
    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search_report COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "#include <...> search starts here:\n(.*)End of search list" _ "${search_report}")
string(REGEX MATCHALL "[^ \n]+" search_folders "${CMAKE_MATCH_1}")
set(libstdcxx_includes "")
foreach(folder IN LISTS search_folders)
    if(folder MATCHES "/c\\+\\+/")
        list(APPEND libstdcxx_includes ${folder})
    endif()
endforeach()
if(NOT libstdcxx_includes)
    message(FATAL_ERROR "musl: no libstdc++ header folder in the report of ${CMAKE_CXX_COMPILER}")
endif()

add_library(zero_musl INTERFACE)
# The executable is static at a fixed address (-no-pie): code made position-independent, the
# compiler's default here, would only pay for it, a call for every access to a global.
target_compile_options(zero_musl INTERFACE -nostdinc -fno-pie)
# As options, not include folders: CMake leaves out the folders the compiler searches by
# default, which are exactly the ones -nostdinc takes away. -isystem, so that warnings as
# errors do not apply to the libraries' own headers.
foreach(folder IN LISTS libstdcxx_includes musl_include gcc_include)
    target_compile_options(zero_musl INTERFACE "SHELL:-isystem ${folder}")
endforeach()
# libstdc++'s configuration asks the C library's version through glibc's macro; musl has
# none, and no glibc-only path must be taken. An option: CMake drops a definition that takes
# arguments.
target_compile_options(zero_musl INTERFACE "-D__GLIBC_PREREQ(major,minor)=0")
# Static and complete: musl's start files around the program, its libc and libgcc after it.
# No glibc file comes in, as -nostdlib leaves out every default one.
target_link_options(zero_musl INTERFACE -static -nostdlib ${musl_lib}/crt1.o ${musl_lib}/crti.o)
target_link_libraries(zero_musl INTERFACE ${musl_lib}/libc.a ${libgcc} ${musl_lib}/crtn.o)
