/*
 * Turns the recorded error_state into the report text. write_error_report sends a headline, the
 * failing address and the call chain to one stream, ending each line itself, while the two
 * formatters return their text by value.
 */
#include "frame/error_report.h"

#include "streams/standard_streams.h"
#include "streams/writers.h"

static constexpr ShortText runtime_error_text = short_text("Runtime error ");
static constexpr ShortText at_text = short_text(" at $");
static constexpr ShortText address_line_start = short_text("  $");
static constexpr ShortText empty_text = short_text("");

// The writers do nothing once a write has failed, so the report runs every step without
// looking at io_result: a failure drops the rest silently.
void write_error_report()
{
    TextStream& stream = thread_streams().report_error_stream;
    write_short_text(0, stream, runtime_error_text);
    write_unsigned(0, stream, error_state.error_code);
    write_short_text(0, stream, at_text);
    write_short_text(0, stream,
                     format_hex_address(static_cast<uint32_t>(error_state.error_address)));
    finish_output_line(stream);
    // The call chain gives only return addresses of callers, so the failing address gets its own
    // line first.
    write_short_text(0, stream, format_address_line(error_state.error_address));
    finish_output_line(stream);
    write_call_chain(stream, error_state.error_frame);
    write_short_text(0, stream, empty_text);
    finish_output_line(stream);
}

ShortText format_hex_address(uint32_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    ShortText text;
    text.length = 8;
    // Filled from the last digit backwards, which keeps leading zeros: 0x1A2B becomes 00001A2B.
    for (int k = 7; k >= 0; --k, value >>= 4)
        text.bytes[k] = static_cast<uint8_t>(digits[value & 0xF]);
    return text;
}

ShortText format_address_line(CodeAddress address)
{
    ShortText text = address_line_start;
    ShortText digits = format_hex_address(static_cast<uint32_t>(address));
    // Appends behind the three-character prefix, so 0x401000 gives eleven characters ending in
    // 00401000.
    for (int i = 0; i < digits.length; ++i)
        text.bytes[text.length++] = digits.bytes[i];
    return text;
}
