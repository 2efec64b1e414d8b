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

// Mode 0 is no stream mode: a record that has it has never been set up here, and such records
// are the zero-filled ones of static storage, so only a record used before is cleared again.
// Clearing the five standard streams' 852 bytes each cost about 1,300 instructions a run.
void init_stream(TextStream& stream)
{
    if (stream.mode != 0)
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
