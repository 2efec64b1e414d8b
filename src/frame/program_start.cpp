/*
 * Puts fault handling in place, then hands the thread to the program's body.
 */
#include "frame/program_start.h"

#include "faults/fault_filter.h"
#include "platform/platform.h"

[[noreturn]] static void enter_without_caller_frame(void (*body)())
{
    asm volatile("xorl %%ebp, %%ebp\n\t"
                 "call *%0" ::"a"(body)
                 : "memory");
    // The body must end the process itself; returning here is undefined.
    __builtin_unreachable();
}

void enter_program(void (*body)())
{
    SetUnhandledExceptionFilter(fault_filter);
    record_fault_stack_segment();
    enter_without_caller_frame(body);
}
