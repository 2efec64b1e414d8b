#include "streams/input_bytes.h"
#include "streams/readers.h"
#include "streams/stream_settings.h"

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
        if (stream.buffer_position >= stream.buffer_end) {
            stream.transfer_hook(stream);
            if (stream.buffer_position >= stream.buffer_end)
                return;
        }
        uint8_t next = stream.buffer[stream.buffer_position];
        if (eof_marker_enabled && next == eof_marker)
            return;
        if (byte == '\r') {
            if (next == '\n')
                ++stream.buffer_position;
            return;
        }
    }
}
