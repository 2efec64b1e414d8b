// The call chain as the report writes it: one address line per calling activation. The guard
// around the written walk catches what slips by the walk's own checks.
#include "core/call_chain.h"
#include "core/cleanup_frame.h"
#include "frame/error_report.h"
#include "streams/writers.h"

static void write_address_line(TextStream& stream, CodeAddress address)
{
    write_short_text(0, stream, format_address_line(address));
    finish_output_line(stream);
}

// An error or a fault during the walk ends the walk alone: the report goes on with its closing
// line, and the exit status stays as the halt set it.
void write_call_chain(TextStream& stream, FrameReference frame)
{
    CleanupFrame guard;
    bool resumed = CLEANUP_FRAME_RESUMED(guard);
    if (!resumed) {
        push_cleanup_frame(guard);
        if (const CallChain* chain = captured_call_chain(frame)) {
            for (uint32_t i = 0; i < chain->count; ++i)
                write_address_line(stream, chain->return_addresses[i]);
        } else {
            walk_call_chain(
                frame, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)),
                [&stream](CodeAddress address) { write_address_line(stream, address); });
        }
    }
    pop_cleanup_frame();
    if (resumed)
        discard_unwind();
}
