// Cleanup frames and the unwinding through them. Nothing on the way from start_unwind to
// finish_unwind changes the error state, so an error raised inside frames ends with the
// same report and exit status as one raised outside them.
#include "core/cleanup_frame.h"

#include "core/halt.h"
#include "core/memory.h"
#include "core/thread_state.h"

void push_cleanup_frame(CleanupFrame& frame)
{
    ThreadState& state = thread_state();
    frame.link = state.cleanup_chain;
    state.cleanup_chain = &frame;
}

void empty_cleanup_chain()
{
    ThreadState& state = thread_state();
    state.cleanup_chain = nullptr;
    state.unwind_entries = nullptr;
}

void pop_cleanup_frame()
{
    ThreadState& state = thread_state();
    if (state.cleanup_chain == nullptr)
        halt(255);
    state.cleanup_chain = state.cleanup_chain->link;
}

// The owner unlinks its own frame once it runs again, so the chain always holds exactly the
// frames of the operations still running.
[[noreturn]] static void resume_innermost_frame()
{
    __builtin_longjmp(thread_state().cleanup_chain->resume_point, 1);
}

void start_unwind(CodeAddress address, FrameReference frame)
{
    ThreadState& state = thread_state();
    // An error while the entry is being built cannot unwind. Its memory comes from the room
    // the memory manager keeps for it, so memory that has run out elsewhere is not that error.
    if (state.unwind_starting)
        halt(217);
    state.unwind_starting = true;
    auto* entry = static_cast<UnwindEntry*>(allocate_reserved_memory(sizeof(UnwindEntry)));
    entry->address = address;
    entry->frame = frame;
    capture_call_chain(frame, entry->call_chain);
    entry->link = state.unwind_entries;
    state.unwind_entries = entry;
    state.unwind_starting = false;
    continue_unwind();
}

void continue_unwind()
{
    if (thread_state().cleanup_chain == nullptr)
        finish_unwind();
    resume_innermost_frame();
}

void finish_unwind()
{
    if (error_state.error_address != no_address)
        halt(error_state.error_code);
    halt_with_error(217);
}

void discard_unwind()
{
    ThreadState& state = thread_state();
    UnwindEntry* entry = state.unwind_entries;
    if (entry != nullptr) {
        state.unwind_entries = entry->link;
        release_memory(entry);
    }
    error_state.error_address = no_address;
}
