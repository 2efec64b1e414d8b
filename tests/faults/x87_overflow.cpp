// 2 to the power 20000 on the x87 unit, beyond even its extended range, with the overflow
// exception the start-up left unmasked: 205, named at the waiting instruction.
#include <cstdint>

#include "fault_program.h"

FAULTING_ROUTINE static void scale_beyond_range()
{
    int32_t exponent = 20000;
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fildl %0\n\t"
                 "fld1\n\t"
                 "fscale\n"
                 "fault_point: fwait" ::"m"(exponent)
                 : "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    scale_beyond_range();
    asm volatile("" ::: "memory");
}
