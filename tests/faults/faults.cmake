# The fault programs: each source but the shared entry is one program, linked like the product
# from the runtime and the platform, with a process_entry of its own that runs the program's
# body where the main sequence would run; a fault program does not link src/program.
# run_fault_program.py knows what each must do.
file(GLOB ZERO_FAULT_PROGRAM_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM ZERO_FAULT_PROGRAM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_program.cpp)
set(ZERO_FAULT_PROGRAMS_DIR ${CMAKE_BINARY_DIR}/tests/faults)

add_library(zero_fault_program OBJECT ${CMAKE_CURRENT_LIST_DIR}/fault_program.cpp)
target_include_directories(zero_fault_program PUBLIC src ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zero_fault_program PRIVATE zero_product_flags zero_product_link)

set(ZERO_FAULT_PROGRAM_NAMES "")
foreach(source IN LISTS ZERO_FAULT_PROGRAM_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    list(APPEND ZERO_FAULT_PROGRAM_NAMES ${name})
    add_executable(fault_${name} ${source})
    set_target_properties(fault_${name} PROPERTIES OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${ZERO_FAULT_PROGRAMS_DIR})
    if(ZERO_TARGET STREQUAL "windows")
        set_target_properties(fault_${name} PROPERTIES SUFFIX .exe)
    endif()
    target_link_libraries(fault_${name} PRIVATE zero_fault_program zero_product_flags)
    zero_link_runtime(fault_${name})
endforeach()

# The table of cases: one program, table/fault_cases.cpp, linked once per case with fault_case
# set to that case's code. Each is a fault program of its own, named by its case.
set(ZERO_FAULT_TABLE_CASES
    privileged_cli privileged_sti
    privileged_in_immediate_byte privileged_in_immediate_dword
    privileged_out_immediate_byte privileged_out_immediate_dword
    privileged_in_dx_byte privileged_in_dx_dword privileged_in_dx_word
    privileged_out_dx_byte privileged_out_dx_dword
    privileged_insb privileged_insd privileged_outsb privileged_outsd privileged_rep_outsb
    privileged_clts privileged_invd privileged_wbinvd
    privileged_mov_from_cr0 privileged_mov_to_cr0 privileged_mov_from_dr7 privileged_mov_to_dr7
    privileged_wrmsr privileged_rdmsr
    misaligned_movaps
    x87_zero_divide_after_underflow x87_zero_divide_after_denormal_operand
    x87_overflow_after_denormal_operand x87_overflow_after_masked_zero_divide)
add_library(zero_fault_cases OBJECT ${CMAKE_CURRENT_LIST_DIR}/table/fault_cases.cpp)
target_link_libraries(zero_fault_cases PRIVATE zero_fault_program zero_product_flags)
foreach(name IN LISTS ZERO_FAULT_TABLE_CASES)
    list(APPEND ZERO_FAULT_PROGRAM_NAMES ${name})
    add_executable(fault_${name})
    set_target_properties(fault_${name} PROPERTIES OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${ZERO_FAULT_PROGRAMS_DIR})
    if(ZERO_TARGET STREQUAL "windows")
        set_target_properties(fault_${name} PROPERTIES SUFFIX .exe)
    endif()
    target_link_libraries(fault_${name} PRIVATE zero_fault_cases zero_fault_program
        zero_product_flags)
    target_link_options(fault_${name} PRIVATE -Wl,--defsym=fault_case=case_${name})
    zero_link_runtime(fault_${name})
endforeach()

# The Linux build runs both sets: its own programs directly, and those of the Windows build
# it was told of (ZERO_WINDOWS_BUILD) under Wine; a Windows program that has not been built is
# reported as skipped. The Linux programs run once more with the fault signals blocked by the
# parent, which must change nothing, and the privileged instruction where the kernel refuses
# process_vm_readv. The stack overflow, and two programs that report other faults, run under
# the limits a shell sets: the stack's, which the own stack does not depend on, and limits of
# address space and of data, each small enough that the thread keeps the kernel's stack and
# large enough for a stack of its own, also with a hard stack limit, and one so small that the
# signal stack on the kernel's stack takes less than its 64 KiB. The sanitizers' runtime
# starts under none of them but `ulimit -s 8192` (its shadow memory needs more address space
# and data than these, and lies where the kernel maps libraries once the stack is unlimited).
function(zero_add_linux_fault_test test_name name)
    add_test(NAME ${test_name}
        COMMAND Python3::Interpreter ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_fault_program.py
            --target linux --program ${ZERO_FAULT_PROGRAMS_DIR}/${name} ${ARGN})
    set_tests_properties(${test_name} PROPERTIES LABELS "fault-programs;linux" TIMEOUT 60
        SKIP_RETURN_CODE ${ZERO_SKIPPED})
endfunction()

function(zero_add_fault_tests)
    set(runner ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run_fault_program.py)
    set(windows_programs ${ZERO_WINDOWS_BUILD}/tests/faults)
    zero_add_linux_fault_test(faults/linux/stack_overflow.stack-8192 stack_overflow
        --limit stack=8192)
    if(NOT ZERO_SANITIZE)
        zero_add_linux_fault_test(faults/linux/stack_overflow.stack-unlimited stack_overflow
            --limit stack=unlimited)
        foreach(name IN ITEMS stack_overflow access_violation fault_during_walk
                memory_exhausted_while_unwinding)
            foreach(limits IN ITEMS address-space=200 address-space=32768 data=100 data=8192
                    data=100,stack=8192 address-space=200,stack=64)
                string(REPLACE "," ";--limit;" arguments "--limit;${limits}")
                string(REPLACE "," "." suffix "${limits}")
                string(REPLACE "=" "-" suffix "${suffix}")
                zero_add_linux_fault_test(faults/linux/${name}.${suffix} ${name} ${arguments})
            endforeach()
        endforeach()
    endif()
    zero_add_linux_fault_test(faults/linux/privileged_instruction.memory-reads-refused
        privileged_instruction --refuse-memory-reads)
    # The port reports one code page for all four calls and so never converts a line: the
    # conversion in which memory runs out here happens on Windows alone.
    set(windows_only memory_exhausted_in_read_text_line)
    foreach(name IN LISTS ZERO_FAULT_PROGRAM_NAMES)
        if(NOT name IN_LIST windows_only)
            zero_add_linux_fault_test(faults/linux/${name} ${name})
            zero_add_linux_fault_test(faults/linux-blocked/${name} ${name} --blocked-signals)
        endif()
        if(ZERO_WINDOWS_BUILD)
            add_test(NAME faults/windows/${name}
                COMMAND Python3::Interpreter ${runner} --target windows
                    --program ${windows_programs}/${name}.exe)
            set_tests_properties(faults/windows/${name} PROPERTIES
                LABELS "fault-programs;windows" TIMEOUT 60 SKIP_RETURN_CODE ${ZERO_SKIPPED})
            zero_run_under_wine(faults/windows/${name})
        endif()
    endforeach()
endfunction()
