// The process-wide state and settings of the stream layer.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct StreamProcessState {
    // The handles as GetStdHandle gave them; 0 until attach_standard_streams asks.
    HANDLE standard_input_handle;
    HANDLE standard_output_handle;
    HANDLE standard_error_handle;
    // Set from GetACP at start-up and never changed: what the tag 0 stands for.
    uint16_t default_code_page;
};

extern constinit StreamProcessState stream_process_state;

struct LineEnd {
    uint8_t length;
    uint8_t bytes[3];
};

// The line end init_stream gives a record under a style: 0 LF, 1 CR LF, 2 CR, otherwise none.
constexpr LineEnd line_end_for_style(int32_t style)
{
    switch (style) {
    case 0:
        return {1, {10}};
    case 1:
        return {2, {13, 10}};
    case 2:
        return {1, {13}};
    default:
        return {0, {}};
    }
}

// Nothing changes the two settings during a run: every line ends with CR LF, and byte 26
// ends the input for the readers.
constexpr int32_t line_end_style = 1;
constexpr bool eof_marker_enabled = true;

constexpr uint8_t eof_marker = 26;
