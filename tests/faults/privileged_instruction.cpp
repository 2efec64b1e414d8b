// HLT, which only the kernel may run: 218 at the instruction.
#include "fault_program.h"

FAULTING_ROUTINE static void halt_the_processor()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fault_point: hlt");
}

WITHOUT_FRAME_LINK void fault_body()
{
    halt_the_processor();
    asm volatile("" ::: "memory");
}
