// INTO after a signed overflow: 215. INTO is a trap, so the thread stands behind it when the
// fault is reported, and the report names that point.
#include "fault_program.h"

FAULTING_ROUTINE static void overflow_and_check()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("movl $0x7FFFFFFF, %%eax\n\t"
                 "addl $1, %%eax\n\t"
                 "into\n"
                 "fault_point:" ::
                     : "eax", "cc");
}

WITHOUT_FRAME_LINK void fault_body()
{
    overflow_and_check();
    asm volatile("" ::: "memory");
}
