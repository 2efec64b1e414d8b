#include "errors/fault_filter.h"

uint32_t fault_stack_segment = 0;

void record_fault_stack_segment()
{
    uint16_t selector;
    asm volatile("movw %%ss, %0" : "=r"(selector));
    fault_stack_segment = selector;
}

// FIXME: faults are not mapped to run-time errors yet; they end the process as the system
// would.
LONG WINAPI fault_filter(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }
