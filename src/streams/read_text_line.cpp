#include <cstdint>
#include <cstring>

#include "core/cleanup_frame.h"
#include "core/raise.h"
#include "streams/convert_code_page.h"
#include "streams/input_bytes.h"
#include "streams/readers.h"
#include "streams/stream_settings.h"

static bool is_line_stop(uint8_t byte)
{
    return byte == '\n' || byte == '\r' || is_eof_marker(byte);
}

// The length of the run of line bytes at the start of bytes. Every byte that can stop a line
// (LF, CR, the marker) is below 27, so the scan passes over four bytes at a time while none of
// them is, and looks at single bytes only around a candidate.
static_assert(eof_marker < 27);
static int32_t line_run_length(const uint8_t* bytes, int32_t count)
{
    int32_t run = 0;
    while (run < count) {
        if (count - run >= 4) {
            uint32_t word;
            __builtin_memcpy(&word, bytes + run, sizeof word);
            if (((word - 0x1B1B1B1Bu) & ~word & 0x80808080u) == 0) {
                run += 4;
                continue;
            }
        }
        if (is_line_stop(bytes[run]))
            break;
        ++run;
    }
    return run;
}

int32_t read_line_chunk(TextStream& stream, uint8_t* destination, int32_t maximum)
{
    if (!prepare_input(stream))
        return 0;
    int32_t count = 0;
    for (;;) {
        if (!refill_when_used_up(stream))
            break;
        const uint8_t* start = stream.buffer + stream.buffer_position;
        int32_t available = stream.buffer_end - stream.buffer_position;
        if (available > maximum - count)
            available = maximum - count;
        int32_t run = line_run_length(start, available);
        memcpy(destination + count, start, static_cast<size_t>(run));
        stream.buffer_position += run;
        count += run;
        if (count == maximum || run < available)
            break;
    }
    return count;
}

constexpr int32_t line_chunk_size = 255;

static void read_whole_line(TextStream& stream, TextString& destination)
{
    int32_t length = 0;
    int32_t chunk;
    do {
        // A TextString counts its bytes in 32 bits: a longer line cannot be stored, as when
        // memory runs out.
        if (length > INT32_MAX - line_chunk_size)
            run_error_at_call(203);
        uint8_t* bytes = reserve_text(destination, length + line_chunk_size);
        chunk = read_line_chunk(stream, bytes + length, line_chunk_size);
        length += chunk;
    } while (chunk == line_chunk_size);
    // Trimmed once, at the end, so the storage grows in steps and is never trimmed in between.
    set_text_length(destination, length);
    tag_text(destination, stream.code_page);
}

void read_text_line(TextStream& stream, TextString& destination, uint16_t target_code_page)
{
    destination = {};
    TextString converted;
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        read_whole_line(stream, destination);
        // Compared as plain numbers: a stream tagged 0 keeps its bytes as read.
        if (stream.code_page != target_code_page) {
            convert_code_page(destination, target_code_page, converted);
            assign_text(destination, converted);
        }
    }
    pop_cleanup_frame();
    release_text(converted);
    if (resumed)
        continue_unwind();
}
