// INTO inside a cleanup frame, from a floating-point state that is not the default: 215 is one
// of the codes whose fault path leaves that state alone, so the cleanup code still finds it.
#include "core/cleanup_frame.h"
#include "floating_point_state.h"

FAULTING_ROUTINE static void overflow_and_check()
{
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    load_x87_control_word(0x1232);
    load_vector_control(0x1F80);
    flag_inexact_result();
    asm volatile("movl $0x7FFFFFFF, %%eax\n\t"
                 "addl $1, %%eax\n\t"
                 "into\n"
                 "fault_point:" ::
                     : "eax", "cc");
}

FAULTING_ROUTINE static void overflow_inside_frame()
{
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        overflow_and_check();
    }
    pop_cleanup_frame();
    announce_floating_point_state();
    if (resumed)
        continue_unwind();
}

WITHOUT_FRAME_LINK void fault_body()
{
    overflow_inside_frame();
    asm volatile("" ::: "memory");
}
