// Memory runs out inside a cleanup frame with no room left even for the UnwindEntry, the room
// the memory manager keeps for it taken too: the error raised while start_unwind builds it
// ends the program at once. The report shows that inner error, 203; the exit status is 217,
// and no cleanup code runs.
#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "fault_program.h"

// Less than any block with its header.
constexpr size_t room_left = 16;

FAULTING_ROUTINE static void allocate_inside_frame()
{
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        fill_memory_leaving(0);
        allocate_reserved_memory(memory_kept_for_errors - memory_block_overhead - room_left);
        allocate_memory(64);
    }
    pop_cleanup_frame();
    announce(short_text("cleanup ran"));
    if (resumed)
        continue_unwind();
}

WITHOUT_FRAME_LINK void fault_body()
{
    allocate_inside_frame();
    asm volatile("" ::: "memory");
}
