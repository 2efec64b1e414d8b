#include "streams/stream_hooks.h"

#include "streams/handle_io.h"
#include "streams/standard_streams.h"

// A broken pipe is the end of the data, not a failure.
void fill_buffer(TextStream& stream)
{
    HandleTransfer read =
        read_from_handle(stream.handle, stream.buffer, static_cast<DWORD>(stream.buffer_size));
    if (read.failed && read.os_error != ERROR_BROKEN_PIPE)
        map_os_error(read.os_error);
    stream.buffer_end = static_cast<int32_t>(read.count);
    stream.buffer_position = 0;
}

// Bytes the handle did not take are dropped, never offered again: a retry could repeat part
// of a line on a handle that took some of it. A failed write counts as a short one, whatever
// the OS error was. It runs whatever io_result holds, so that the flushes at the end of a
// failed run still write.
void drain_buffer(TextStream& stream)
{
    if (stream.buffer_position == 0)
        return;
    HandleTransfer written =
        write_to_handle(stream.handle, stream.buffer, static_cast<DWORD>(stream.buffer_position));
    if (static_cast<int32_t>(written.count) != stream.buffer_position)
        thread_streams().io_result = 101;
    stream.buffer_position = 0;
}
