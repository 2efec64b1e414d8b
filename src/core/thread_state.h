// The state each thread owns below the streams: io_result and the cleanup-frame bookkeeping
// of the error machinery. The program has one thread, so one record backs it.
#pragma once

#include <cstdint>

struct CleanupFrame;
struct UnwindEntry;

struct ThreadState {
    // 0 for success; stream operations store a code here and return, never raise.
    uint16_t io_result;
    CleanupFrame* cleanup_chain;
    UnwindEntry* unwind_entries;
    bool unwind_starting;
};

extern constinit ThreadState main_thread_state;

inline ThreadState& thread_state() { return main_thread_state; }
