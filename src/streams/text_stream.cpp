// Creating and opening stream records, and the open and close hooks they carry.
#include "streams/text_stream.h"

#include "core/thread_state.h"
#include "streams/handle_io.h"
#include "streams/standard_streams.h"
#include "streams/stream_hooks.h"
#include "streams/stream_settings.h"

// This program opens no stream by name, so a record's opener has nothing to open; should it
// ever run, it fails the way a missing file does instead of leaving the handle invalid unnoticed.
static void open_named_file(TextStream&)
{
    constexpr DWORD error_file_not_found = 2;
    map_os_error(error_file_not_found);
}

// The standard handles belong to whoever started the process; only a handle the stream
// obtained itself is released.
static void close_handle(TextStream& stream)
{
    if (!is_standard_handle(stream.handle) && !CloseHandle(stream.handle))
        map_os_error(GetLastError());
    stream.handle = INVALID_HANDLE_VALUE;
}

void init_stream(TextStream& stream)
{
    stream = TextStream{};
    stream.handle = INVALID_HANDLE_VALUE;
    stream.mode = mode_closed;
    stream.buffer_size = stream_buffer_size;
    stream.buffer = stream.inner_buffer;
    stream.open_hook = open_named_file;
    stream.line_end = line_end_for_style(line_end_style);
}

void attach_stream(TextStream& stream, int32_t mode, HANDLE handle)
{
    init_stream(stream);
    stream.handle = handle;
    stream.mode = mode;
    stream.close_hook = close_handle;
    if (mode == mode_input) {
        stream.transfer_hook = fill_buffer;
        stream.code_page = console_code_page(1);
    } else if (mode == mode_output) {
        stream.transfer_hook = drain_buffer;
        stream.code_page = console_code_page(2);
        if (is_standard_handle(handle))
            stream.flush_hook = drain_buffer;
    }
}
