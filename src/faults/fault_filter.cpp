// The decisions on a fault: whose it is, which run-time error it becomes, and where the thread
// goes on. The filter only records and redirects; the error is raised on the faulting thread's
// own stack by resume_after_fault.
#include "faults/fault_filter.h"

#include "faults/floating_point.h"

uint32_t fault_stack_segment = 0;

PendingFault pending_faults[pending_fault_slots];
uint8_t pending_fault_count = 0;

void record_fault_stack_segment()
{
    uint16_t selector;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    fault_stack_segment = selector;
}

namespace {

struct FaultMapping {
    uint8_t code;
    bool reset;
};

struct ExceptionMapping {
    DWORD exception_code;
    FaultMapping mapping;
};

// The prefetch and probe cases of the first two rows are decided in the filter before this.
constexpr ExceptionMapping exception_mappings[] = {
    // clang-format off
    {STATUS_ACCESS_VIOLATION,        {216, true}},
    {STATUS_ILLEGAL_INSTRUCTION,     {216, true}},
    {STATUS_ARRAY_BOUNDS_EXCEEDED,   {201, false}},
    {STATUS_FLOAT_DENORMAL_OPERAND,  {206, true}},
    {STATUS_FLOAT_DIVIDE_BY_ZERO,    {200, true}},
    {STATUS_FLOAT_INEXACT_RESULT,    {207, true}},
    {STATUS_FLOAT_INVALID_OPERATION, {207, true}},
    {STATUS_FLOAT_OVERFLOW,          {205, true}},
    {STATUS_FLOAT_STACK_CHECK,       {207, true}},
    {STATUS_FLOAT_UNDERFLOW,         {206, true}},
    {STATUS_INTEGER_DIVIDE_BY_ZERO,  {200, true}},
    {STATUS_INTEGER_OVERFLOW,        {215, false}},
    {STATUS_PRIVILEGED_INSTRUCTION,  {218, false}},
    {STATUS_STACK_OVERFLOW,          {202, false}},
    {STATUS_CONTROL_C_EXIT,          {217, true}},
    // clang-format on
};

constexpr DWORD error_severity = 0xC0000000;

FaultMapping map_exception_code(DWORD exception_code)
{
    for (const ExceptionMapping& entry : exception_mappings) {
        if (entry.exception_code == exception_code)
            return entry.mapping;
    }
    if ((exception_code & error_severity) == error_severity)
        return {217, true};
    return {255, true};
}

// The length of the probe instruction in probe_vector_unit.
constexpr uintptr_t probe_instruction_length = 3;

} // namespace

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers)
{
    FaultView fault = read_fault_view(pointers);
    if (fault.stack_segment != fault_stack_segment)
        return EXCEPTION_CONTINUE_SEARCH;

    switch (fault.exception_code) {
    case STATUS_ACCESS_VIOLATION:
        // Some processors report a fault on a prefetch; running it again is harmless.
        if (faulted_on_prefetch(fault.instruction_pointer))
            return EXCEPTION_CONTINUE_EXECUTION;
        break;
    case STATUS_ILLEGAL_INSTRUCTION:
        if (probing_vector_unit) {
            has_vector_unit = false;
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
    if (pending_fault_count == pending_fault_slots)
        return EXCEPTION_CONTINUE_SEARCH;
    pending_faults[pending_fault_count] = {fault.instruction_pointer, mapping.code, mapping.reset};
    ++pending_fault_count;

    // The stack position and the frame pointer stay as they were at the fault, so the error is
    // raised in the faulting routine's frame.
    set_fault_instruction_pointer(pointers, reinterpret_cast<uintptr_t>(&resume_after_fault));
    return EXCEPTION_CONTINUE_EXECUTION;
}
