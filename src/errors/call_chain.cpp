// The walk of the frame chain for the report. It reads only links that lie on the current
// thread's stack between the current stack position and the stack base, so a corrupted chain
// ends the walk instead of faulting; the guard around it catches whatever slips through.
#include "errors/cleanup_frame.h"
#include "errors/error_report.h"
#include "platform/platform.h"
#include "streams/writers.h"

static FrameLink read_frame_link(FrameReference frame, uintptr_t stack_position, uintptr_t ceiling)
{
    auto address = reinterpret_cast<uintptr_t>(frame);
    if (address < stack_position || address > ceiling || ceiling - address < sizeof(FrameLink))
        return {nullptr, 0};
    return *frame;
}

// The frame reference is compared, not the link read, so that the walk stops on any chain that
// does not rise towards the stack base: a loop in a corrupted chain ends it too.
static void walk(TextStream& stream, FrameReference frame, uintptr_t previous)
{
    auto stack_position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t ceiling = current_stack_base();
    for (uint32_t count = 0;;) {
        auto address = reinterpret_cast<uintptr_t>(frame);
        if (address <= previous || address >= ceiling)
            return;
        previous = address;
        FrameLink link = read_frame_link(frame, stack_position, ceiling);
        frame = link.caller;
        if (link.return_address == 0)
            return;
        write_short_text(0, stream, format_address_line(link.return_address));
        finish_output_line(stream);
        if (frame == nullptr)
            return;
        if (++count > call_chain_limit)
            return;
    }
}

// An error or a fault during the walk ends the walk alone: the report goes on with its closing
// line, and the exit status stays as the halt set it.
void write_call_chain(TextStream& stream, FrameReference frame)
{
    CleanupFrame guard;
    bool resumed = CLEANUP_FRAME_RESUMED(guard);
    if (!resumed) {
        push_cleanup_frame(guard);
        walk(stream, frame, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    }
    pop_cleanup_frame();
    if (resumed)
        discard_unwind();
}
