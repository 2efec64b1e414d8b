#include "streams/writers.h"

#include "streams/format_number.h"
#include "streams/put_bytes.h"
#include "streams/standard_streams.h"

// True when the stream may be written; otherwise stores why not.
static bool check_output_mode(const TextStream& stream)
{
    if (stream.mode == mode_output)
        return true;
    thread_streams().io_result = stream.mode == mode_input ? 105 : 103;
    return false;
}

static bool io_failed() { return thread_streams().io_result != 0; }

void write_short_text(int32_t width, TextStream& stream, const ShortText& text)
{
    if (io_failed() || !check_output_mode(stream))
        return;
    if (text.length < width)
        put_blanks(stream, width - text.length);
    put_bytes(stream, text.bytes, text.length);
}

void write_integer(int32_t width, TextStream& stream, int32_t value)
{
    if (io_failed())
        return;
    write_short_text(width, stream, format_int32(value));
}

void write_unsigned(int32_t width, TextStream& stream, uint32_t value)
{
    if (io_failed())
        return;
    write_short_text(width, stream, format_uint32(value));
}

// The flush hook runs even when a block written inside put_bytes failed, so the end of the
// line is not left waiting in the buffer.
void finish_output_line(TextStream& stream)
{
    if (io_failed() || !check_output_mode(stream))
        return;
    put_bytes(stream, stream.line_end.bytes, stream.line_end.length);
    if (stream.flush_hook != nullptr)
        stream.flush_hook(stream);
}

void flush_stream(TextStream& stream)
{
    if (io_failed() || !check_output_mode(stream))
        return;
    stream.transfer_hook(stream);
}
