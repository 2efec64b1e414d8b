// Memory runs out inside read_text_line, in the re-encoding of a 200-byte line, while an
// UnwindEntry still fits: the temporary of the conversion is released on the way out, and the
// program ends with the report of 203.
#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "core/thread_state.h"
#include "fault_program.h"
#include "streams/convert_code_page.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"
#include "streams/stream_process_state.h"

// Room for the line (first 255 bytes ahead, then trimmed to 200) and its UTF-16 form, 400
// bytes, but not for the re-encoded 200 bytes; an UnwindEntry still fits. The memory manager
// keeps its blocks end to end, each behind a small header.
constexpr size_t room_left = 784;

static TextString line;

// Runs behind the cleanup code of read_text_line and of the conversion. The memory manager
// gives back a block's room only once everything above it has gone, and the UnwindEntry was
// taken above the UTF-16 temporary; so with the entry released, the next block comes below
// where the entry stood exactly when the temporary was released. The entry is put back
// afterwards: the report writes the call chain it captured.
static void check_temporary_released()
{
    ThreadState& state = thread_state();
    UnwindEntry* entry = state.unwind_entries;
    UnwindEntry saved = *entry;
    release_memory(entry);
    void* probe = allocate_memory(16);
    if (probe < static_cast<void*>(entry))
        announce(short_text("temporary released"));
    else
        announce(short_text("temporary kept"));
    release_memory(probe);
    auto* restored = static_cast<UnwindEntry*>(allocate_memory(sizeof(UnwindEntry)));
    *restored = saved;
    state.unwind_entries = restored;
}

FAULTING_ROUTINE static void read_line_without_memory()
{
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        TextStream& stream = thread_streams().input_stream;
        // A code page of its own, so that the line must be re-encoded.
        stream.code_page = stream_process_state.default_code_page == 28591 ? 1252 : 28591;
        fill_memory_leaving(room_left);
        read_text_line(stream, line, 0);
        announce(short_text("line read"));
    }
    pop_cleanup_frame();
    if (resumed) {
        check_temporary_released();
        continue_unwind();
    }
}

WITHOUT_FRAME_LINK void fault_body()
{
    read_line_without_memory();
    asm volatile("" ::: "memory");
}
