// 0 / 0 on the x87 unit, whose invalid-operation exception the start-up left unmasked. The
// exception is delivered at the next waiting instruction, which the report names: 207.
#include "fault_program.h"

FAULTING_ROUTINE static void divide_zero_by_zero()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("fldz\n\t"
                 "fldz\n\t"
                 "fdivrp\n"
                 "fault_point: fwait" ::
                     : "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    divide_zero_by_zero();
    asm volatile("" ::: "memory");
}
