// The single-byte pages are tables of their upper halves; their lower halves are ASCII.
#include "fake_platform/code_page_model.h"

#include <array>

namespace {

// Windows-1252 at 0x80 to 0x9F; the rest of the upper half is Latin-1. The five unassigned
// bytes map to the C1 controls of the same value, as Windows maps them.
constexpr std::array<char16_t, 32> windows_1252_80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Indexed by the byte minus 0x80 like the table above, but covering the whole upper half: byte
// 0xE1 is entry 97, U+00DF.
constexpr std::array<char16_t, 128> oem_437_80 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char16_t replacement_character = 0xFFFD;

std::optional<char16_t> single_byte_to_unit(uint32_t code_page, uint8_t byte)
{
    // ASCII is answered before the page is looked at, so an unknown page gives no value only for
    // bytes from 0x80 up. Callers therefore ask is_single_byte_page first.
    if (byte < 0x80)
        return byte;
    switch (code_page) {
    case 1252:
        return byte < 0xA0 ? windows_1252_80[byte - 0x80] : char16_t{byte};
    case 437:
        return oem_437_80[byte - 0x80];
    case 28591:
        return byte;
    default:
        return std::nullopt;
    }
}

bool is_single_byte_page(uint32_t code_page)
{
    // This list must match the cases of single_byte_to_unit: decode_code_page dereferences that
    // result unchecked for every page accepted here.
    return code_page == 1252 || code_page == 437 || code_page == 28591;
}

void append_code_point(std::u16string& units, uint32_t code_point)
{
    if (code_point < 0x10000) {
        units += static_cast<char16_t>(code_point);
        return;
    }
    // What is left has 20 bits, ten for each surrogate: U+1F600 leaves 0xF600, which gives 0xD83D
    // and 0xDE00.
    code_point -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (code_point >> 10));
    units += static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
}

// 0 for a byte that cannot start a sequence.
int sequence_length(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; likewise
    // leads from 0xF5 up would pass U+10FFFF.
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0;
}

// Each byte that cannot start or continue a valid sequence, and each sequence cut short,
// gives one U+FFFD; overlong forms and surrogates are invalid.
std::u16string decode_utf8(std::string_view bytes)
{
    std::u16string units;
    size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<uint8_t>(bytes[i]);
        int length = sequence_length(lead);
        if (length == 1) {
            units += lead;
            ++i;
            continue;
        }
        if (length == 0) {
            units += replacement_character;
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        uint32_t code_point = lead & (0x7F >> length);
        int taken = 1;
        // Stops at the first byte that is no continuation and leaves it for the next round: E2 82
        // 41 gives one U+FFFD and then 'A'.
        while (taken < length && i + static_cast<size_t>(taken) < bytes.size() &&
               (static_cast<uint8_t>(bytes[i + static_cast<size_t>(taken)]) & 0xC0) == 0x80) {
            code_point = code_point << 6 |
                         (static_cast<uint8_t>(bytes[i + static_cast<size_t>(taken)]) & 0x3F);
            ++taken;
        }
        // Indexed by sequence length, to catch overlong forms: E0 80 80 decodes to 0, below the
        // 0x800 that three bytes must reach. The first two entries only fill the places of lengths
        // handled above.
        constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        bool valid = taken == length && code_point >= smallest[length] && code_point <= 0x10FFFF &&
                     (code_point < 0xD800 || code_point > 0xDFFF);
        if (valid)
            append_code_point(units, code_point);
        else
            units += replacement_character;
        // Skips all bytes taken, valid or not, so ED A0 80, the surrogate U+D800, gives one
        // U+FFFD. At least the lead is taken, so the loop moves on.
        i += static_cast<size_t>(taken);
    }
    return units;
}

// Picks the shortest form by range: U+20AC becomes E2 82 AC. Surrogates are not refused here;
// encode_utf8 keeps them out.
void append_utf8(std::string& bytes, uint32_t code_point)
{
    auto byte = [&bytes](uint32_t value) { bytes += static_cast<char>(value); };
    if (code_point < 0x80) {
        byte(code_point);
    } else if (code_point < 0x800) {
        byte(0xC0 | code_point >> 6);
        byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        byte(0xE0 | code_point >> 12);
        byte(0x80 | (code_point >> 6 & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    } else {
        byte(0xF0 | code_point >> 18);
        byte(0x80 | (code_point >> 12 & 0x3F));
        byte(0x80 | (code_point >> 6 & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    }
}

std::string encode_utf8(std::u16string_view units)
{
    std::string bytes;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            append_utf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            // The low surrogate went into this character, so it is stepped over; otherwise it
            // would be seen as a lone one and add a U+FFFD.
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            // A surrogate without its partner, at the end of the text included, is written as EF
            // BF BD.
            append_utf8(bytes, replacement_character);
        } else {
            append_utf8(bytes, unit);
        }
    }
    return bytes;
}

// Shift-JIS as Windows reads it: a lead byte and the byte after it, when that is a trail
// byte, are one character. Only the hiragana and the half-width katakana are modelled; every
// other character, and a lead byte that is not followed by a trail byte, becomes the
// page's default character U+30FB. What counts for the callers is which bytes pair.
std::u16string decode_shift_jis(std::string_view bytes)
{
    constexpr char16_t default_character = 0x30FB;
    auto is_lead = [](uint8_t byte) {
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    };
    auto is_trail = [](uint8_t byte) {
        return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
    };
    std::u16string units;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        if (byte < 0x80) {
            units += byte;
        } else if (byte >= 0xA1 && byte <= 0xDF) {
            // This range lies between the two lead ranges, so these bytes never pair: 0xB1 alone
            // is U+FF71.
            units += static_cast<char16_t>(0xFF61 + (byte - 0xA1));
        } else if (is_lead(byte) && i + 1 < bytes.size() &&
                   is_trail(static_cast<uint8_t>(bytes[i + 1]))) {
            // Moving i here consumes the trail byte even when the pair is not modelled, which
            // keeps the pairing of later bytes right.
            auto trail = static_cast<uint8_t>(bytes[++i]);
            // The bytes 82 9F to 82 F1 run in step with U+3041 onwards, so 82 A0 gives U+3042.
            bool hiragana = byte == 0x82 && trail >= 0x9F && trail <= 0xF1;
            units += hiragana ? static_cast<char16_t>(0x3041 + (trail - 0x9F)) : default_character;
        } else {
            // Only this one byte is consumed: 81 20 gives U+30FB and then a space, and a lead at
            // the very end gives U+30FB.
            units += default_character;
        }
    }
    return units;
}

} // namespace

std::optional<std::u16string> decode_code_page(uint32_t code_page, std::string_view bytes)
{
    if (code_page == 65001)
        return decode_utf8(bytes);
    if (code_page == 932)
        return decode_shift_jis(bytes);
    // No value means the page is not modelled, which differs from empty input on a known page:
    // that gives an empty string.
    if (!is_single_byte_page(code_page))
        return std::nullopt;
    std::u16string units;
    for (char byte : bytes)
        units += *single_byte_to_unit(code_page, static_cast<uint8_t>(byte));
    return units;
}

std::optional<EncodedText> encode_code_page(uint32_t code_page, std::u16string_view units,
                                            char default_char)
{
    // used_default stays false here even when a lone surrogate was replaced by U+FFFD.
    if (code_page == 65001)
        return EncodedText{encode_utf8(units), false};
    // Page 932 is modelled for decoding only, so encoding into it gives no value.
    if (!is_single_byte_page(code_page))
        return std::nullopt;
    EncodedText text;
    for (char16_t unit : units) {
        bool found = false;
        // Searches the decoding table backwards, so both directions agree by construction: U+20AC
        // in page 1252 is found at byte 0x80.
        for (unsigned byte = 0; byte < 256 && !found; ++byte) {
            if (single_byte_to_unit(code_page, static_cast<uint8_t>(byte)) == unit) {
                text.bytes += static_cast<char>(byte);
                found = true;
            }
        }
        if (!found) {
            text.bytes += default_char;
            text.used_default = true;
        }
    }
    return text;
}
