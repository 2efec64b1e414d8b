// The state each thread owns: io_result, the five standard streams, and the cleanup-frame
// bookkeeping of the error machinery. The program has one thread, so one record backs it.
#pragma once

#include <cstdint>

#include "streams/text_stream.h"

struct CleanupFrame;
struct UnwindEntry;

struct ThreadState {
    // 0 for success; stream operations store a code here and return, never raise.
    uint16_t io_result;
    TextStream input_stream;
    TextStream output_stream;
    TextStream error_output_stream;
    TextStream report_stream;
    TextStream report_error_stream;
    CleanupFrame* cleanup_chain;
    UnwindEntry* unwind_entries;
    bool unwind_starting;
};

extern ThreadState main_thread_state;

inline ThreadState& thread_state() { return main_thread_state; }
