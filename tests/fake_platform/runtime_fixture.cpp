// Helpers of the runtime's unit tests.
#include "fake_platform/runtime_fixture.h"

#include <algorithm>

#include "core/memory.h"
#include "streams/convert_code_page.h"
#include "streams/standard_streams.h"

void start_streams()
{
    set_up_streams();
    // Only the log is emptied; the write records and the position in each script stay as the
    // set-up left them.
    fake.clear_calls();
}

ShortText make_short_text(std::string_view text)
{
    ShortText result{};
    // The length is kept in one byte, so callers pass at most 255 bytes.
    result.length = static_cast<uint8_t>(text.size());
    for (size_t i = 0; i < text.size() && i < 255; ++i)
        result.bytes[i] = static_cast<uint8_t>(text[i]);
    return result;
}

std::string bytes_of(const TextString& text)
{
    if (text_length(text) == 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text_bytes(text)),
                       static_cast<size_t>(text_length(text)));
}

TextString make_text(std::string_view bytes, uint16_t code_page)
{
    TextString text;
    if (bytes.empty())
        return text;
    auto length = static_cast<int32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), reserve_text(text, length));
    set_text_length(text, length);
    tag_text(text, code_page);
    return text;
}

std::string rest_of_input(TextStream& stream)
{
    std::string rest;
    for (;;) {
        // Takes the unread part of the buffer, marks it consumed, then has the transfer hook fill
        // the buffer again. A buffer_end of 0 after the hook means the data has ended.
        rest.append(reinterpret_cast<const char*>(stream.buffer) + stream.buffer_position,
                    static_cast<size_t>(stream.buffer_end - stream.buffer_position));
        stream.buffer_position = stream.buffer_end;
        stream.transfer_hook(stream);
        if (stream.buffer_end == 0)
            return rest;
    }
}

size_t largest_allocation(size_t region_size)
{
    // Bisects between a size taken as granted and one that cannot fit. For a region of 1000 bytes
    // the first try is 500; if that is granted, the next is 750.
    size_t fits = 0;
    size_t fails = region_size + 1;
    while (fails - fits > 1) {
        size_t size = fits + (fails - fits) / 2;
        fake.reset();
        fake.set_memory_size(region_size);
        // A refused allocation ends the run through ExitProcess and so yields an exit code; a
        // granted one returns and yields none. Each try starts from a reset, so no earlier block
        // takes up space.
        bool granted = !run_until_exit([size] { allocate_memory(size); }).has_value();
        (granted ? fits : fails) = size;
    }
    fake.reset();
    fake.set_memory_size(region_size);
    return fits;
}

// With its header, a block of memory_room_size bytes is larger than the room.
void move_memory_to_reservation() { release_memory(allocate_memory(memory_room_size)); }

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Steps over both bytes of each CR LF: "a\r\n\r\nb" gives "a", "" and "b", while "a\r\n" gives
    // only "a".
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}
