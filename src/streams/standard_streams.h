// What each thread owns of the stream layer: the result of its last stream operation and its
// five standard streams over the three standard handles.
#pragma once

#include <cstdint>

#include "streams/text_stream.h"

struct StreamThreadState {
    // 0 for success; stream operations store a code here and return, never raise.
    uint16_t io_result;
    TextStream input_stream;
    TextStream output_stream;
    TextStream error_output_stream;
    TextStream report_stream;
    TextStream report_error_stream;
};

// The program has one thread, so one record backs it.
extern constinit StreamThreadState main_thread_streams;

inline StreamThreadState& thread_streams() { return main_thread_streams; }

// The streams as a run starts with them: default_code_page taken from GetACP, the five
// standard streams attached, io_result cleared.
void set_up_streams();

void attach_standard_streams();
