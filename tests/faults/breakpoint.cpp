// INT3: an exception without error severity, so 255. The report names the breakpoint itself,
// as Windows reports it, not the instruction behind it.
#include "fault_program.h"

FAULTING_ROUTINE static void hit_breakpoint()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fault_point: int3");
}

WITHOUT_FRAME_LINK void fault_body()
{
    hit_breakpoint();
    asm volatile("" ::: "memory");
}
