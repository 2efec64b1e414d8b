// The five standard streams of a thread over the three standard handles.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "streams/stream_settings.h"
#include "streams/text_stream.h"

// The standard streams are per-thread state; the program has one thread, so one record backs
// them.
struct StandardStreams {
    TextStream input_stream;
    TextStream output_stream;
    TextStream error_output_stream;
    TextStream report_stream;
    TextStream report_error_stream;
};

extern constinit StandardStreams main_thread_streams;

inline StandardStreams& standard_streams() { return main_thread_streams; }

void attach_standard_streams();

// Kind 1 is the console input code page, 2 the console output one, 0 and 3 the ANSI one.
uint16_t console_code_page(int kind);

bool is_standard_handle(HANDLE handle);
