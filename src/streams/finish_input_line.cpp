#include "streams/input_bytes.h"
#include "streams/readers.h"

// A CR at the end of one fill and an LF at the start of the next still form one line end,
// which is why the refill comes between the two looks.
void finish_input_line(TextStream& stream)
{
    if (!prepare_input(stream) || at_end_of_input(stream))
        return;
    for (;;) {
        uint8_t byte = stream.buffer[stream.buffer_position++];
        if (byte == '\n')
            return;
        refill_when_used_up(stream);
        if (at_end_of_input(stream))
            return;
        if (byte == '\r') {
            if (stream.buffer[stream.buffer_position] == '\n')
                ++stream.buffer_position;
            return;
        }
    }
}
