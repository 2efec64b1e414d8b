// The two process-wide settings of the stream layer. Nothing changes them during a run.
#pragma once

#include <cstdint>

// Chooses the line end init_stream gives a record: 0 LF, 1 CR LF, 2 CR, otherwise none.
extern int32_t line_end_style;

// While set, byte 26 ends the input for the readers.
extern bool eof_marker_enabled;

constexpr uint8_t eof_marker = 26;
