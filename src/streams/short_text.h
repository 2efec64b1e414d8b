// ShortText: a length byte followed by up to 255 bytes. Numbers are formatted into one and
// number tokens gathered into one, so neither path needs the memory manager.
#pragma once

#include <cstdint>

struct ShortText {
    uint8_t length = 0;
    uint8_t bytes[255];
};
static_assert(sizeof(ShortText) == 256);

// A constant text built at compile time, for the fixed texts of the report.
template <unsigned Size> consteval ShortText short_text(const char (&text)[Size])
{
    static_assert(Size - 1 <= 255);
    ShortText result{};
    result.length = Size - 1;
    for (unsigned i = 0; i + 1 < Size; ++i)
        result.bytes[i] = static_cast<uint8_t>(text[i]);
    return result;
}
