// 1 / 0 on the x87 unit, whose zero-divide exception the start-up left unmasked: 200, named at
// the waiting instruction that delivers it.
#include "fault_program.h"

FAULTING_ROUTINE static void divide_one_by_zero()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fld1\n\t"
                 "fldz\n\t"
                 "fdivrp\n"
                 "fault_point: fwait" ::
                     : "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    divide_one_by_zero();
    asm volatile("" ::: "memory");
}
