// 1 / 0 in the vector unit, whose zero-divide exception the start-up left unmasked. Windows
// names no cause for a vector-unit exception, so it maps as an unknown error: 217.
#include "fault_program.h"
#include "faults/fault_state.h"
#include "faults/floating_point.h"

FAULTING_ROUTINE static void divide_in_vector_unit()
{
    static const float one = 1, zero = 0;
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("movss %0, %%xmm0\n"
                 "fault_point: divss %1, %%xmm0" ::"m"(one),
                 "m"(zero)
                 : "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    if (!fault_state.has_vector_unit)
        announce(short_text("no vector unit"));
    divide_in_vector_unit();
    asm volatile("" ::: "memory");
}
