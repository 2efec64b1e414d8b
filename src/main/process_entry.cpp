// From the process's entry to the main sequence.
#include "errors/fault_filter.h"
#include "main/main_sequence.h"
#include "platform/platform.h"

// Enters the main sequence with the frame reference none, so that no walk of the frame chain
// goes beyond it into the platform's start-up code.
[[noreturn]] static void enter_without_caller_frame(void (*sequence)())
{
    asm volatile("xorl %%ebp, %%ebp\n\t"
                 "call *%0" ::"a"(sequence)
                 : "memory");
    __builtin_unreachable();
}

void process_entry()
{
    SetUnhandledExceptionFilter(fault_filter);
    record_fault_stack_segment();
    enter_without_caller_frame(main_sequence);
}
