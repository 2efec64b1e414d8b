// The public writers. Each does nothing while io_result is nonzero, and stores 105 on an
// input stream and 103 on a stream that is not open for output; none of them raises.
#pragma once

#include <cstdint>

#include "streams/short_text.h"
#include "streams/text_stream.h"

// The text right-aligned in a field of width bytes; a text longer than the field is not cut.
void write_short_text(int32_t width, TextStream& stream, const ShortText& text);
void write_integer(int32_t width, TextStream& stream, int32_t value);
void write_unsigned(int32_t width, TextStream& stream, uint32_t value);

// Puts the stream's line end and hands the line to the OS through the flush hook.
void finish_output_line(TextStream& stream);

void flush_stream(TextStream& stream);
