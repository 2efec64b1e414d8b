// A fault in a routine whose frame link has been overwritten with a caller that lies below it:
// the walk stops at that link instead of following it, and the closing line follows.
#include "fault_program.h"

FAULTING_ROUTINE static void corrupt_own_link_and_fault()
{
    auto* link = const_cast<FrameLink*>(OWN_FRAME());
    announce_fault(fault_point_address());
    announce_walk_line(link->return_address); // read before the caller is lost
    link->caller = link - 1;
    asm volatile("fault_point: movl 16, %%eax" ::: "eax", "memory");
}

FAULTING_ROUTINE static void intermediate_routine()
{
    corrupt_own_link_and_fault();
    asm volatile("" ::: "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    intermediate_routine();
    asm volatile("" ::: "memory");
}
