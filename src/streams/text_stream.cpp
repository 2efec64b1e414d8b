// Creating and opening stream records. Nothing in this program opens a stream by name or
// closes one, so a record's open and close hooks stay none.
#include "streams/text_stream.h"

#include "streams/console_code_page.h"
#include "streams/standard_handles.h"
#include "streams/stream_hooks.h"
#include "streams/stream_settings.h"

// Mode 0 is no stream mode: a record that has it has never been set up here and, by the
// contract in the header, is zeroed storage, as the five standard streams are; so only a
// record with a mode is cleared, and the start-up does not clear the five for nothing.
void init_stream(TextStream& stream)
{
    if (stream.mode != 0)
        stream = TextStream{};
    stream.handle = INVALID_HANDLE_VALUE;
    stream.mode = mode_closed;
    stream.buffer_size = stream_buffer_size;
    stream.buffer = stream.inner_buffer;
    stream.line_end = line_end_for_style(line_end_style);
}

void attach_stream(TextStream& stream, int32_t mode, HANDLE handle)
{
    init_stream(stream);
    stream.handle = handle;
    stream.mode = mode;
    if (mode == mode_input) {
        stream.transfer_hook = fill_buffer;
        stream.code_page = console_code_page(CodePageKind::console_input);
    } else if (mode == mode_output) {
        stream.transfer_hook = drain_buffer;
        stream.code_page = console_code_page(CodePageKind::console_output);
        if (is_standard_handle(handle))
            stream.flush_hook = drain_buffer;
    }
}
