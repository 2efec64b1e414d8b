// The two settings of the stream layer, fixed for the whole run, and what they choose.
#pragma once

#include <cstdint>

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

// The end-of-file marker test of every reader.
constexpr bool is_eof_marker(uint8_t byte) { return eof_marker_enabled && byte == eof_marker; }
