// A call through a null code address inside a cleanup frame. The cleanup code runs; then the
// unwinding finds no error address and ends as 217, placed at finish_unwind.
#include "core/cleanup_frame.h"
#include "fault_program.h"

void (*volatile null_routine)() = nullptr;

FAULTING_ROUTINE static void call_null_inside_frame()
{
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        null_routine();
    }
    pop_cleanup_frame();
    announce(short_text("cleanup ran"));
    if (resumed)
        continue_unwind();
}

WITHOUT_FRAME_LINK void fault_body()
{
    call_null_inside_frame();
    asm volatile("" ::: "memory");
}
