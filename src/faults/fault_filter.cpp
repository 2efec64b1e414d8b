// The decisions on a fault: whose it is, which run-time error it becomes, and where the thread
// goes on. The filter only records and redirects; the error is raised on the faulting thread's
// own stack by resume_after_fault.
#include "faults/fault_filter.h"

#include "faults/fault_codes.h"
#include "faults/fault_state.h"

void record_fault_stack_segment()
{
    uint16_t selector;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    fault_state.fault_stack_segment = selector;
}

namespace {

FaultMapping map_exception_code(DWORD exception_code)
{
    for (const ExceptionMapping& entry : exception_mappings) {
        if (entry.exception_code == exception_code)
            return entry.mapping;
    }
    if ((exception_code & error_severity) == error_severity)
        return error_severity_mapping;
    return other_exception_mapping;
}

// The length of the probe instruction in probe_vector_unit.
constexpr uintptr_t probe_instruction_length = 3;

} // namespace

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers)
{
    FaultView fault = read_fault_view(pointers);
    if (fault.stack_segment != fault_state.fault_stack_segment)
        return EXCEPTION_CONTINUE_SEARCH;

    switch (fault.exception_code) {
    case STATUS_ACCESS_VIOLATION:
        // Some processors report a fault on a prefetch; running it again is harmless.
        if (faulted_on_prefetch(fault.instruction_pointer))
            return EXCEPTION_CONTINUE_EXECUTION;
        break;
    case STATUS_ILLEGAL_INSTRUCTION:
        if (fault_state.probing_vector_unit) {
            fault_state.has_vector_unit = false;
            set_fault_instruction_pointer(pointers,
                                          fault.instruction_pointer + probe_instruction_length);
            return EXCEPTION_CONTINUE_EXECUTION;
        }
        break;
    default:
        break;
    }
    FaultMapping mapping = map_exception_code(fault.exception_code);

    // Faults pile up only when resume_after_fault cannot even start, as on an exhausted stack;
    // past the last slot the system ends the process.
    if (fault_state.pending_fault_count == pending_fault_slots)
        return EXCEPTION_CONTINUE_SEARCH;
    fault_state.pending_faults[fault_state.pending_fault_count] = {fault.instruction_pointer,
                                                                   mapping.code, mapping.reset};
    ++fault_state.pending_fault_count;

    // The stack position and the frame pointer stay as they were at the fault, so the error is
    // raised in the faulting routine's frame.
    set_fault_instruction_pointer(pointers, reinterpret_cast<uintptr_t>(&resume_after_fault));
    return EXCEPTION_CONTINUE_EXECUTION;
}
