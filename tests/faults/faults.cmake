# The fault programs: the runtime and the target's platform, with a body of their own in place
# of the main sequence, built with the product's own flags. Each source but the shared entry is
# one program; run_fault_programs.py knows what each must do.
file(GLOB ZERO_FAULT_PROGRAM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM ZERO_FAULT_PROGRAM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_program.cpp)
set(ZERO_FAULT_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/tests/faults)

# The runtime without its process entry, which each program replaces.
if(ZERO_TARGET STREQUAL "windows")
    get_target_property(ZERO_FAULT_COMPILE_OPTIONS zero COMPILE_OPTIONS)
    get_target_property(ZERO_FAULT_LINK_OPTIONS zero LINK_OPTIONS)
    get_target_property(ZERO_FAULT_LINK_LIBRARIES zero LINK_LIBRARIES)
    set(ZERO_FAULT_RUNTIME_SOURCES ${ZERO_PORTABLE_SOURCES} ${ZERO_WINDOWS_SOURCES})
    list(FILTER ZERO_FAULT_RUNTIME_SOURCES EXCLUDE REGEX "/src/program/process_entry\\.cpp$")
    add_library(zero_fault_runtime OBJECT ${ZERO_FAULT_RUNTIME_SOURCES})
    target_include_directories(zero_fault_runtime PRIVATE src)
    target_compile_options(zero_fault_runtime PRIVATE ${ZERO_FAULT_COMPILE_OPTIONS})
    set(ZERO_FAULT_RUNTIME_OBJECTS $<TARGET_OBJECTS:zero_fault_runtime>)
    set(ZERO_FAULT_SUFFIX .exe)
else()
    get_target_property(ZERO_FAULT_COMPILE_OPTIONS zero_runtime_objects COMPILE_OPTIONS)
    get_target_property(ZERO_FAULT_LINK_OPTIONS zero LINK_OPTIONS)
    set(ZERO_FAULT_LINK_LIBRARIES ${ZERO_PRODUCT_LIBC})
    set(ZERO_FAULT_RUNTIME_OBJECTS
        "$<FILTER:$<TARGET_OBJECTS:zero_runtime_objects>,EXCLUDE,/src/program/process_entry\\.cpp>"
        $<TARGET_OBJECTS:${ZERO_PRODUCT_PLATFORM}>)
    set(ZERO_FAULT_SUFFIX "")
endif()

add_library(zero_fault_program OBJECT ${CMAKE_CURRENT_LIST_DIR}/fault_program.cpp)
target_include_directories(zero_fault_program PRIVATE src)
target_compile_options(zero_fault_program PRIVATE ${ZERO_FAULT_COMPILE_OPTIONS})
if(ZERO_PRODUCT_LIBC)
    target_link_libraries(zero_fault_program PRIVATE ${ZERO_PRODUCT_LIBC})
endif()

set(ZERO_FAULT_PROGRAM_NAMES "")
foreach(source IN LISTS ZERO_FAULT_PROGRAM_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    list(APPEND ZERO_FAULT_PROGRAM_NAMES ${name})
    add_executable(fault_${name} ${source} $<TARGET_OBJECTS:zero_fault_program>
        ${ZERO_FAULT_RUNTIME_OBJECTS})
    set_target_properties(fault_${name} PROPERTIES OUTPUT_NAME ${name}
        SUFFIX "${ZERO_FAULT_SUFFIX}" RUNTIME_OUTPUT_DIRECTORY ${ZERO_FAULT_PROGRAMS_DIR})
    target_include_directories(fault_${name} PRIVATE src ${CMAKE_CURRENT_LIST_DIR})
    target_compile_options(fault_${name} PRIVATE ${ZERO_FAULT_COMPILE_OPTIONS})
    target_link_options(fault_${name} PRIVATE ${ZERO_FAULT_LINK_OPTIONS})
    if(ZERO_FAULT_LINK_LIBRARIES)
        target_link_libraries(fault_${name} PRIVATE ${ZERO_FAULT_LINK_LIBRARIES})
    endif()
endforeach()

# The Linux build runs both sets: its own programs directly, and those of a Windows build under
# Wine. A Windows program that has not been built is reported as skipped.
if(NOT ZERO_TARGET STREQUAL "windows" AND BUILD_TESTING)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(ZERO_WINDOWS_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/windows CACHE PATH
        "The Windows build whose fault programs the tests run under Wine")
    set(ZERO_WINEPREFIX ${CMAKE_SOURCE_DIR}/build/wineprefix CACHE PATH
        "The Wine prefix of the test runs, when WINEPREFIX is not set")
    set(runner ${CMAKE_CURRENT_LIST_DIR}/run_fault_program.py)
    foreach(name IN LISTS ZERO_FAULT_PROGRAM_NAMES)
        add_test(NAME faults/linux/${name}
            COMMAND Python3::Interpreter ${runner} --target linux
                --program ${ZERO_FAULT_PROGRAMS_DIR}/${name})
        add_test(NAME faults/windows/${name}
            COMMAND Python3::Interpreter ${runner} --target windows
                --wineprefix ${ZERO_WINEPREFIX}
                --program ${ZERO_WINDOWS_BUILD_DIR}/tests/faults/${name}.exe)
        set_tests_properties(faults/linux/${name} faults/windows/${name} PROPERTIES
            SKIP_RETURN_CODE 77 TIMEOUT 60 LABELS faults)
    endforeach()
endif()
