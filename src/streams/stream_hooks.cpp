#include "streams/stream_hooks.h"

#include "core/thread_state.h"
#include "streams/handle_io.h"

void fill_buffer(TextStream& stream)
{
    stream.buffer_end = static_cast<int32_t>(
        read_from_handle(stream.handle, stream.buffer, static_cast<DWORD>(stream.buffer_size)));
    stream.buffer_position = 0;
}

// Bytes the handle did not take are dropped, never offered again: a retry could repeat part
// of a line on a handle that took some of it. It runs whatever io_result holds, so that the
// flushes at the end of a failed run still write.
void drain_buffer(TextStream& stream)
{
    if (stream.buffer_position == 0)
        return;
    DWORD taken =
        write_to_handle(stream.handle, stream.buffer, static_cast<DWORD>(stream.buffer_position));
    if (static_cast<int32_t>(taken) != stream.buffer_position)
        thread_state().io_result = 101;
    stream.buffer_position = 0;
}
