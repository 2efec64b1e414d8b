/*
 * Builds decimal text in a ShortText: both formatters pass an unsigned magnitude to one digit
 * loop, the signed one after writing its minus sign.
 */
#include "streams/format_number.h"

static void append_digits(ShortText& text, uint32_t magnitude)
{
    uint8_t digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The digits were gathered lowest first, so 120 is held as 0, 2, 1 and copied backwards.
    while (count > 0)
        text.bytes[text.length++] = digits[--count];
}

ShortText format_int32(int32_t value)
{
    ShortText text;
    // The magnitude is taken unsigned, so the most negative value needs no special case.
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        text.bytes[text.length++] = '-';
        magnitude = 0u - magnitude;
    }
    append_digits(text, magnitude);
    return text;
}

ShortText format_uint32(uint32_t value)
{
    ShortText text;
    append_digits(text, value);
    return text;
}
