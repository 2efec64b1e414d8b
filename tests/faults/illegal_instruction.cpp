// UD2 outside the vector-unit probe: an illegal instruction, 216 at the instruction.
#include "fault_program.h"

FAULTING_ROUTINE static void run_undefined_instruction()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fault_point: ud2");
}

WITHOUT_FRAME_LINK void fault_body()
{
    run_undefined_instruction();
    asm volatile("" ::: "memory");
}
