#include "streams/stream_hooks.h"

#include "streams/handle_io.h"
#include "streams/standard_streams.h"

// What the first end of an input stream's data showed of its handle, kept in the record's
// private word, which nothing else uses; 0 until the data has ended.
constexpr uint32_t end_on_file = 1;
constexpr uint32_t end_on_console = 2;

// A broken pipe is the end of the data, not a failure. A file or a pipe stays at its end and
// is read again each time a reader looks past it. A console gives the end once for each end
// of input the user types (Ctrl-Z and Enter, Ctrl-D on a terminal) and waits for the user on
// the next read, while the readers look past the end more than once: so a console that has
// given its end keeps it, and later fills give the end at once, without a read.
void fill_buffer(TextStream& stream)
{
    stream.buffer_position = 0;
    if (stream.private_word == end_on_console) {
        stream.buffer_end = 0;
        return;
    }
    HandleTransfer read =
        read_from_handle(stream.handle, stream.buffer, static_cast<DWORD>(stream.buffer_size));
    bool broken_pipe = read.failed && read.os_error == ERROR_BROKEN_PIPE;
    if (read.failed && !broken_pipe)
        map_os_error(read.os_error);
    stream.buffer_end = static_cast<int32_t>(read.count);
    if (stream.private_word == 0 && (!read.failed || broken_pipe) && read.count == 0) {
        DWORD console_mode;
        stream.private_word =
            GetConsoleMode(stream.handle, &console_mode) ? end_on_console : end_on_file;
    }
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
