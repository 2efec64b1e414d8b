// A read from an unmapped address two routines below the body, both keeping frame links: the
// report names the faulting instruction and walks out through both callers.
#include "fault_program.h"

FAULTING_ROUTINE static void read_unmapped_memory()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fault_point: movl 16, %%eax" ::: "eax", "memory");
}

FAULTING_ROUTINE static void intermediate_routine()
{
    read_unmapped_memory();
    asm volatile("" ::: "memory"); // keeps the call a call, and this frame in the chain
}

WITHOUT_FRAME_LINK void fault_body()
{
    intermediate_routine();
    asm volatile("" ::: "memory");
}
