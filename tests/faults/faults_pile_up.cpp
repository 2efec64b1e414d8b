// A fault with the stack pointer in unmapped memory: resume_after_fault faults again at its
// first push, before it takes a slot, and so on until all 16 slots are pending. The 17th fault
// goes to the system, which ends the process without a report.
#include "fault_program.h"

FAULTING_ROUTINE static void fault_without_a_stack()
{
    asm volatile("movl $0x1000, %%esp\n\t" // the lowest page: never mapped
                 "movl 16, %%eax" ::
                     : "eax", "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    fault_without_a_stack();
    asm volatile("" ::: "memory");
}
