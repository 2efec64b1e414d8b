/*
 * Parses a number token from left to right: blanks, sign, base prefix, then digits gathered into
 * an unsigned magnitude that is negated at the end. The first byte that does not fit ends the
 * parse with its 1-based position.
 */
#include "streams/parse_int32.h"

static int digit_value(uint8_t byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    // Above every base, so the digit check rejects the byte.
    return 99;
}

ParseResult parse_int32(const ShortText& text)
{
    // A byte 0 ends the text, whatever follows it.
    int length = 0;
    while (length < text.length && text.bytes[length] != 0)
        ++length;
    // Reads 0 past the end, so looking ahead for a prefix needs no length check.
    auto at = [&](int index) { return index < length ? text.bytes[index] : uint8_t{0}; };
    auto fail = [](int index) { return ParseResult{0, index + 1}; };

    int index = 0;
    while (at(index) == ' ' || at(index) == '\t')
        ++index;

    bool negative = false;
    if (at(index) == '-' || at(index) == '+')
        negative = text.bytes[index++] == '-';

    uint32_t base = 10;
    switch (at(index)) {
    case '$':
    case 'x':
    case 'X':
        base = 16;
        ++index;
        break;
    case '%':
        base = 2;
        ++index;
        break;
    case '&':
        base = 8;
        ++index;
        break;
    case '0':
        if (at(index + 1) == 'x' || at(index + 1) == 'X') {
            base = 16;
            index += 2;
        }
        break;
    default:
        break;
    }

    // No digit is left: "$" alone gives position 2, an empty text 1.
    if (index >= length)
        return fail(length);

    // Decimal keeps to the signed range; the other bases take any 32-bit pattern.
    uint32_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    uint32_t magnitude = 0;
    for (; index < length; ++index) {
        uint32_t digit = static_cast<uint32_t>(digit_value(text.bytes[index]));
        // Tested before multiplying, so the magnitude cannot wrap. For 2147483648 the last digit
        // finds 214748364 above (2147483647 - 8) / 10 = 214748363 and fails; after a minus sign
        // the limit is one higher and it passes.
        if (digit >= base || magnitude > (limit - digit) / base)
            return fail(index);
        magnitude = magnitude * base + digit;
    }
    return {static_cast<int32_t>(negative ? 0u - magnitude : magnitude), 0};
}
