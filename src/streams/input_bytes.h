// The steps every reader is built from. They work on the stream's buffer in place and run
// the fill hook as soon as the buffer is used up; the end of the data is no failure.
#pragma once

#include <cstdint>

#include "streams/short_text.h"
#include "streams/stream_settings.h"
#include "streams/text_stream.h"

// Runs the fill hook once every buffered byte has been consumed: the one place where the
// readers refill. True when a byte is buffered afterwards, false when the data has ended.
inline bool refill_when_used_up(TextStream& stream)
{
    if (stream.buffer_position >= stream.buffer_end)
        stream.transfer_hook(stream);
    return stream.buffer_position < stream.buffer_end;
}

// True when reading may go on; otherwise stores 104 (an output stream) or 103 (not open for
// input), or leaves an earlier failure in io_result. Refills an empty buffer first.
bool prepare_input(TextStream& stream);

// True when a byte was consumed; it is kept in the accumulator while that holds fewer than
// limit bytes.
bool take_byte(TextStream& stream, ShortText& accumulator, int limit);

// Skips blanks, line ends included, up to the next token byte, the marker or the end of data.
void skip_blanks(TextStream& stream);

// Gathers a token of up to limit bytes; stops in front of a byte 32 or less.
void read_token(TextStream& stream, ShortText& accumulator, int limit);

// True when the data has ended or the end-of-file marker is the next byte.
inline bool at_end_of_input(const TextStream& stream)
{
    return stream.buffer_position >= stream.buffer_end ||
           is_eof_marker(stream.buffer[stream.buffer_position]);
}
