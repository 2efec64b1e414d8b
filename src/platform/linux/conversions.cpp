// MultiByteToWideChar and WideCharToMultiByte with Win32's argument rules, for the code pages a
// locale of this system can name and the port can hand out: UTF-8, ASCII (20127), Latin-1
// (28591) and Windows' Western page (1252). Any other page fails with ERROR_INVALID_PARAMETER,
// as Win32 fails for a page it does not have. A call that fails returns 0 with the reason as
// the last error; no partial count is ever returned.
#include "platform/linux/code_pages.h"
#include "platform/linux/last_error.h"

namespace {

constexpr DWORD MB_COMPOSITE = 0x2;
constexpr DWORD MB_USEGLYPHCHARS = 0x4;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

constexpr DWORD WC_DISCARDNS = 0x10;
constexpr DWORD WC_SEPCHARS = 0x20;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;

constexpr UINT code_page_latin1 = 28591;
constexpr UINT code_page_western = 1252;

constexpr WCHAR replacement_character = 0xFFFD;

enum class Page { utf8, ascii, latin1, western, unknown };

Page page_of(UINT code_page)
{
    switch (code_page) {
    case CP_UTF8:
        return Page::utf8;
    case code_page_ascii:
        return Page::ascii;
    case code_page_latin1:
        return Page::latin1;
    case code_page_western:
        return Page::western;
    default:
        return Page::unknown;
    }
}

// Where 1252 differs from Latin-1: the characters of bytes 0x80 to 0x9F. The five bytes that
// have none stand for the control characters of their own number, as Windows maps them.
constexpr char16_t western_upper_controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

UINT resolve_code_page(UINT code_page)
{
    switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case CP_MACCP:
        return 10000;
    default:
        return code_page;
    }
}

// Windows takes no flag but the invalid-input one with UTF-8, and never precomposed and
// composite at once. The flags about composition and glyphs
// are accepted and have no effect here: text is converted as it comes.
bool decode_flags_allowed(UINT code_page, DWORD flags)
{
    if (code_page == CP_UTF8)
        return (flags & ~MB_ERR_INVALID_CHARS) == 0;
    constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    return (flags & ~known) == 0 &&
           (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) != (MB_PRECOMPOSED | MB_COMPOSITE);
}

bool encode_flags_allowed(UINT code_page, DWORD flags)
{
    if (code_page == CP_UTF8)
        return (flags & ~WC_ERR_INVALID_CHARS) == 0;
    constexpr DWORD known =
        WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    return (flags & ~known) == 0;
}

// The count of a source given as -1: up to and with its terminating zero unit.
template <typename Unit> size_t terminated_length(const Unit* source)
{
    size_t length = 0;
    while (source[length] != 0)
        ++length;
    return length + 1;
}

int fail(DWORD error)
{
    set_last_error(error);
    return 0;
}

// The arguments every code page checks in the same way.
bool arguments_valid(const void* source, int source_count, const void* target, int target_count)
{
    return source != nullptr && source_count != 0 && source_count >= -1 && target_count >= 0 &&
           !(target_count > 0 && (target == nullptr || target == source));
}

// Where the converted units go: a buffer of `capacity` units, or none for a count query.
template <typename Unit> struct Output {
    Unit* buffer;
    size_t capacity;
    size_t produced;

    void put(Unit unit)
    {
        if (buffer != nullptr && produced < capacity)
            buffer[produced] = unit;
        ++produced;
    }
};

// The count the caller receives, or 0 with the reason in the last error.
template <typename Unit> int finish(const Output<Unit>& output)
{
    if (output.buffer != nullptr && output.produced > output.capacity)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<int>(output.produced);
}

bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at `bytes` (at most `left` bytes), with its code
// point, or 0 when the first byte starts none: a stray continuation byte, a lead byte that no
// character uses, an overlong form, an encoded surrogate, a code point beyond U+10FFFF, or a
// sequence cut off.
size_t utf8_sequence(const uint8_t* bytes, size_t left, uint32_t& code_point)
{
    uint8_t lead = bytes[0];
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    size_t length;
    uint8_t lowest = 0x80;
    uint8_t highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        if (lead == 0xE0)
            lowest = 0xA0;
        else if (lead == 0xED)
            highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        if (lead == 0xF0)
            lowest = 0x90;
        else if (lead == 0xF4)
            highest = 0x8F;
    } else {
        return 0;
    }
    if (left < length || bytes[1] < lowest || bytes[1] > highest)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if (!is_continuation(bytes[i]))
            return 0;
        code_point = (code_point << 6) | (bytes[i] & 0x3Fu);
    }
    return length;
}

void put_code_point(Output<WCHAR>& output, uint32_t code_point)
{
    if (code_point < 0x10000) {
        output.put(static_cast<WCHAR>(code_point));
        return;
    }
    code_point -= 0x10000;
    output.put(static_cast<WCHAR>(0xD800 + (code_point >> 10)));
    output.put(static_cast<WCHAR>(0xDC00 + (code_point & 0x3FF)));
}

// The character of one byte of a single-byte page; false for a byte the page gives none.
bool single_byte_character(Page page, uint8_t byte, WCHAR& unit)
{
    if (byte < 0x80 || page == Page::latin1) {
        unit = byte;
        return true;
    }
    if (page == Page::ascii)
        return false;
    unit = byte < 0xA0 ? western_upper_controls[byte - 0x80] : byte;
    return true;
}

// The byte of a character in a single-byte page; false for a character the page lacks.
bool single_byte_of(Page page, WCHAR unit, char& byte)
{
    if (unit < 0x80 || (page == Page::latin1 && unit < 0x100) ||
        (page == Page::western && unit >= 0xA0 && unit < 0x100)) {
        byte = static_cast<char>(unit);
        return true;
    }
    if (page != Page::western)
        return false;
    for (unsigned i = 0; i < 32; ++i) {
        if (western_upper_controls[i] == unit) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

void put_utf8(Output<char>& output, uint32_t code_point)
{
    if (code_point < 0x80) {
        output.put(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        output.put(static_cast<char>(0xC0 | (code_point >> 6)));
        output.put(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        output.put(static_cast<char>(0xE0 | (code_point >> 12)));
        output.put(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.put(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        output.put(static_cast<char>(0xF0 | (code_point >> 18)));
        output.put(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        output.put(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        output.put(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

bool is_high_surrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

} // namespace

// Each byte that starts no character of the code page becomes U+FFFD, unless the caller asks
// for such input to fail the call.
int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_count,
                               WCHAR* target, int target_count)
{
    if (!arguments_valid(source, source_count, target, target_count))
        return fail(ERROR_INVALID_PARAMETER);
    code_page = resolve_code_page(code_page);
    if (!decode_flags_allowed(code_page, flags))
        return fail(ERROR_INVALID_FLAGS);
    Page page = page_of(code_page);
    if (page == Page::unknown)
        return fail(ERROR_INVALID_PARAMETER);
    size_t size =
        source_count == -1 ? terminated_length(source) : static_cast<size_t>(source_count);
    bool invalid_fails = (flags & MB_ERR_INVALID_CHARS) != 0;
    auto bytes = reinterpret_cast<const uint8_t*>(source);
    Output<WCHAR> output{target_count == 0 ? nullptr : target, static_cast<size_t>(target_count),
                         0};
    for (size_t i = 0; i < size;) {
        uint32_t code_point = 0;
        size_t length = 1;
        bool valid;
        if (page == Page::utf8) {
            length = utf8_sequence(bytes + i, size - i, code_point);
            valid = length != 0;
        } else {
            WCHAR unit = 0;
            valid = single_byte_character(page, bytes[i], unit);
            code_point = unit;
        }
        if (!valid) {
            if (invalid_fails)
                return fail(ERROR_NO_UNICODE_TRANSLATION);
            code_point = replacement_character;
            length = 1;
        }
        put_code_point(output, code_point);
        i += length;
    }
    return finish(output);
}

// A character that the code page lacks becomes the default character ('?' unless the caller
// gives one), once for each of its UTF-16 units. A Unicode code page lacks none; there an
// unpaired surrogate becomes U+FFFD.
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* source, int source_count,
                               char* target, int target_count, const char* default_char,
                               BOOL* used_default_char)
{
    if (used_default_char != nullptr)
        *used_default_char = FALSE;
    if (!arguments_valid(source, source_count, target, target_count))
        return fail(ERROR_INVALID_PARAMETER);
    code_page = resolve_code_page(code_page);
    if (!encode_flags_allowed(code_page, flags))
        return fail(ERROR_INVALID_FLAGS);
    if (is_unicode_code_page(code_page) &&
        (default_char != nullptr || used_default_char != nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    Page page = page_of(code_page);
    if (page == Page::unknown)
        return fail(ERROR_INVALID_PARAMETER);
    size_t size =
        source_count == -1 ? terminated_length(source) : static_cast<size_t>(source_count);
    Output<char> output{target_count == 0 ? nullptr : target, static_cast<size_t>(target_count), 0};
    if (page == Page::utf8) {
        bool invalid_fails = (flags & WC_ERR_INVALID_CHARS) != 0;
        for (size_t i = 0; i < size; ++i) {
            uint32_t code_point = source[i];
            if (is_high_surrogate(source[i]) && i + 1 < size && is_low_surrogate(source[i + 1])) {
                code_point = 0x10000 + ((code_point - 0xD800) << 10) + (source[i + 1] - 0xDC00u);
                ++i;
            } else if (is_high_surrogate(source[i]) || is_low_surrogate(source[i])) {
                if (invalid_fails)
                    return fail(ERROR_NO_UNICODE_TRANSLATION);
                code_point = replacement_character;
            }
            put_utf8(output, code_point);
        }
        return finish(output);
    }
    char replacement = default_char != nullptr ? default_char[0] : '?';
    bool replaced = false;
    for (size_t i = 0; i < size; ++i) {
        char byte;
        if (!single_byte_of(page, source[i], byte)) {
            byte = replacement;
            replaced = true;
        }
        output.put(byte);
    }
    int count = finish(output);
    if (count > 0 && used_default_char != nullptr)
        *used_default_char = replaced ? TRUE : FALSE;
    return count;
}
