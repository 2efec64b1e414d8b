#include "streams/put_bytes.h"

#include <cstring>

// A buffer that becomes exactly full is not written yet: it goes to the OS only when one more
// byte must go in, or through the flush hook or a flush. A finished line of up to a buffer's
// size, line end included, that starts in an empty buffer thus costs one write.
template <typename Fill> static void put(TextStream& stream, int32_t count, Fill fill)
{
    int32_t free = stream.buffer_size - stream.buffer_position;
    while (count > free) {
        fill(stream.buffer + stream.buffer_position, free);
        stream.buffer_position += free;
        count -= free;
        stream.transfer_hook(stream);
        free = stream.buffer_size - stream.buffer_position;
    }
    fill(stream.buffer + stream.buffer_position, count);
    stream.buffer_position += count;
}

void put_bytes(TextStream& stream, const uint8_t* source, int32_t count)
{
    put(stream, count, [&source](uint8_t* destination, int32_t n) {
        memcpy(destination, source, static_cast<size_t>(n));
        source += n;
    });
}

void put_blanks(TextStream& stream, int32_t count)
{
    put(stream, count,
        [](uint8_t* destination, int32_t n) { memset(destination, ' ', static_cast<size_t>(n)); });
}
