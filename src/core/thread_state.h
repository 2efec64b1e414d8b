// The state each thread owns in the core: the cleanup-frame bookkeeping of the error
// machinery. The program has one thread, so one record backs it.
#pragma once

struct CleanupFrame;
struct UnwindEntry;

struct ThreadState {
    CleanupFrame* cleanup_chain;
    UnwindEntry* unwind_entries;
    bool unwind_starting;
};

extern constinit ThreadState main_thread_state;

inline ThreadState& thread_state() { return main_thread_state; }
