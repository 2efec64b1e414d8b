# The fault filter's table, faults/fault_codes.h, is generated from src/faults/fault_codes.tsv,
# the one table of fault codes that the symbolizer reads as well. It is written into the build
# tree, and the target that compiles the filter finds it there.
function(zero_generate_fault_codes target)
    set(root ${CMAKE_SOURCE_DIR})
    if(ARGC GREATER 1)
        set(root ${ARGV1})
    endif()
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
    set(header ${generated}/faults/fault_codes.h)
    add_custom_command(OUTPUT ${header}
        COMMAND ${Python3_EXECUTABLE} ${root}/tools/generate_fault_codes
            ${root}/src/faults/fault_codes.tsv ${header}
        DEPENDS ${root}/src/faults/fault_codes.tsv ${root}/tools/generate_fault_codes
            ${root}/tools/zero_tools/fault_codes.py
        COMMENT "Generating faults/fault_codes.h from src/faults/fault_codes.tsv"
        VERBATIM)
    target_sources(${target} PRIVATE ${header})
    target_include_directories(${target} PRIVATE ${generated})
endfunction()
