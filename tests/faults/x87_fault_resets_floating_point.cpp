// An x87 zero divide inside a cleanup frame, from a floating-point state that is not the
// default: by the time the cleanup code runs, the fault path has reset it.
#include "core/cleanup_frame.h"
#include "floating_point_state.h"

FAULTING_ROUTINE static void divide_one_by_zero()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    load_x87_control_word(0x1232); // 53-bit precision; zero divide still unmasked
    load_vector_control(0x1F80);   // everything masked
    asm volatile("fld1\n\t"
                 "fldz\n\t"
                 "fdivrp\n"
                 "fault_point: fwait" ::
                     : "memory");
}

FAULTING_ROUTINE static void divide_inside_frame()
{
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        divide_one_by_zero();
    }
    pop_cleanup_frame();
    announce_floating_point_state();
    if (resumed)
        continue_unwind();
}

WITHOUT_FRAME_LINK void fault_body()
{
    divide_inside_frame();
    asm volatile("" ::: "memory");
}
