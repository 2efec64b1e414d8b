// Conversion of a number token into a 32-bit signed whole number. Touches no stream.
#pragma once

#include <cstdint>

#include "streams/short_text.h"

struct ParseResult {
    int32_t number;
    // 0 when the whole text was accepted; otherwise the 1-based position of the byte at
    // which the conversion failed, or the length plus 1 when no digit was found.
    int32_t error_position;
};

// Decimal, or hexadecimal after '$', 'x', 'X' or "0x", binary after '%', octal after '&',
// each after an optional sign. The number is 0 whenever the text is rejected.
ParseResult parse_int32(const ShortText& text);
