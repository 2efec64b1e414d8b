#include "streams/input_bytes.h"

#include "streams/standard_streams.h"

bool prepare_input(TextStream& stream)
{
    StreamThreadState& state = thread_streams();
    if (state.io_result != 0)
        return false;
    switch (stream.mode) {
    case mode_input:
        refill_when_used_up(stream);
        return true;
    case mode_output:
    case mode_append:
        state.io_result = 104;
        return false;
    default:
        state.io_result = 103;
        return false;
    }
}

// The refill happens as soon as the last buffered byte is consumed, so the next look at the
// stream always sees either a byte or the end of the data.
static void consume_byte(TextStream& stream)
{
    ++stream.buffer_position;
    refill_when_used_up(stream);
}

bool take_byte(TextStream& stream, ShortText& accumulator, int limit)
{
    if (at_end_of_input(stream))
        return false;
    if (accumulator.length < limit)
        accumulator.bytes[accumulator.length++] = stream.buffer[stream.buffer_position];
    consume_byte(stream);
    return true;
}

void skip_blanks(TextStream& stream)
{
    while (!at_end_of_input(stream) && stream.buffer[stream.buffer_position] <= ' ')
        consume_byte(stream);
}

void read_token(TextStream& stream, ShortText& accumulator, int limit)
{
    while (take_byte(stream, accumulator, limit)) {
        // Tested only after a byte is taken, so the caller skips blanks first. At the limit, the
        // rest of the token stays in the stream.
        if (accumulator.length >= limit || at_end_of_input(stream) ||
            stream.buffer[stream.buffer_position] <= ' ')
            return;
    }
}
