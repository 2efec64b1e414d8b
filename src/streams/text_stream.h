// TextStream: one buffered text stream whose OS behaviour sits in the hooks of its record.
// Nothing in a record is allocated separately; the buffer lives inside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"
#include "streams/stream_settings.h"

enum StreamMode : int32_t {
    mode_closed = 0xD7B0,
    mode_input = 0xD7B1,
    mode_output = 0xD7B2,
    mode_inout = 0xD7B3,
    mode_append = 0xD7B4,
};

struct TextStream;
using StreamHook = void (*)(TextStream& stream);

constexpr int32_t stream_buffer_size = 256;

struct TextStream {
    HANDLE handle;
    int32_t mode;
    int32_t buffer_size;
    // The layer's own: for an input stream, what the first end of its data showed of the
    // handle (fill_buffer).
    uint32_t private_word;
    int32_t buffer_position;
    int32_t buffer_end;
    uint8_t* buffer;
    StreamHook open_hook;
    StreamHook transfer_hook;
    StreamHook flush_hook;
    StreamHook close_hook;
    uint8_t openers_data[32];
    char16_t name[256];
    LineEnd line_end;
    uint8_t inner_buffer[stream_buffer_size];
    uint16_t code_page;
};

// The record's layout is fixed on the 32-bit targets: fields in this order, no padding
// inside, so the record looks the same to anything that inspects a stream.
static_assert(sizeof(void*) != 4 ||
              (offsetof(TextStream, mode) == 4 && offsetof(TextStream, buffer_position) == 16 &&
               offsetof(TextStream, buffer) == 24 && offsetof(TextStream, close_hook) == 40 &&
               offsetof(TextStream, openers_data) == 44 && offsetof(TextStream, name) == 76 &&
               offsetof(TextStream, line_end) == 588 && offsetof(TextStream, inner_buffer) == 592 &&
               offsetof(TextStream, code_page) == 848 && sizeof(TextStream) == 852));

// Sets the record up closed: invalid handle, its inner buffer, the line end of the current
// line-end style, every other byte 0. A record whose mode is 0 is taken as zeroed storage,
// which it must be (the standard streams are, in static storage); any other is cleared.
void init_stream(TextStream& stream);

// Opens the record over an OS handle, the only way a stream of this program is opened.
void attach_stream(TextStream& stream, int32_t mode, HANDLE handle);
