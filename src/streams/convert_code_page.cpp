// The re-encoding of a TextString between code pages, through UTF-16 a piece at a time. Ends
// the program with 203 when memory runs out, after releasing its temporary.
#include "streams/convert_code_page.h"

#include <cstring>

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "streams/stream_settings.h"

uint16_t resolve_code_page(uint16_t code_page)
{
    switch (code_page) {
    case code_page_default:
        return stream_process_state.default_code_page;
    case code_page_oem:
        return static_cast<uint16_t>(GetOEMCP());
    default:
        return code_page;
    }
}

// A long text is converted in pieces of about this many bytes, through one UTF-16 buffer for
// a piece, so that the conversion needs the result and little more beside the source.
constexpr int32_t piece_size = 64 * 1024;

// The UTF-16 form of one piece between the two conversions; released by the cleanup code.
struct WideText {
    WCHAR* units = nullptr;
    int capacity = 0;
};

static void release_wide_text(WideText& wide)
{
    if (wide.units != nullptr)
        release_memory(wide.units);
    wide.units = nullptr;
}

// MB_PRECOMPOSED is refused together with UTF-8.
static DWORD decode_flags(uint16_t source_page)
{
    return source_page == CP_UTF8 ? 0 : MB_PRECOMPOSED;
}

// How a text in the source code page may be cut without cutting a character.
enum class CutRule { anywhere, before_non_continuation_byte, after_low_byte };

// UTF-8 marks its continuation bytes. Of the other pages only the single-byte ones may be cut
// anywhere; they are told apart by their upper half: converted as one string, its 128 bytes
// give 128 UTF-16 units only when each byte is a character, and every multi-byte page pairs
// some of those neighbours. A page that refuses the question gets the cautious rule; its text
// will not convert either.
static CutRule cut_rule_of(uint16_t source_page)
{
    if (source_page == CP_UTF8)
        return CutRule::before_non_continuation_byte;
    char upper_half[128];
    for (int i = 0; i < 128; ++i)
        upper_half[i] = static_cast<char>(0x80 + i);
    int units =
        MultiByteToWideChar(source_page, decode_flags(source_page), upper_half, 128, nullptr, 0);
    return units == 128 ? CutRule::anywhere : CutRule::after_low_byte;
}

// No multi-byte page that converts with MB_PRECOMPOSED uses a byte below this one inside a
// character: trail bytes start at 0x40 (0x31 in Johab) and GB18030's four-byte form takes 0x30
// to 0x39. Such a byte is a character of its own, so a cut right after it is always between
// two characters. The pages with a shift state (ISO-2022, HZ, UTF-7), where what a byte means
// depends on the escapes before it, refuse MB_PRECOMPOSED: their text does not convert, cut or
// not.
constexpr uint8_t lowest_byte_within_character = 0x30;

// The end of the piece that starts at `start`: about piece_size bytes on, at a character
// boundary, or the end of the text.
static int32_t piece_end(CutRule rule, const uint8_t* bytes, int32_t start, int32_t length)
{
    if (length - start <= piece_size)
        return length;
    int32_t end = start + piece_size;
    switch (rule) {
    case CutRule::before_non_continuation_byte:
        while (end > start + 1 && (bytes[end] & 0xC0) == 0x80)
            --end;
        return end;
    case CutRule::after_low_byte:
        while (end > start && bytes[end - 1] >= lowest_byte_within_character)
            --end;
        // A piece with no such byte anywhere: the rest goes whole.
        return end > start ? end : length;
    default:
        return end;
    }
}

// Converts source bytes [start, end) through the UTF-16 buffer and appends them to the
// result at `length`; false when either conversion yields nothing. Each conversion asks for
// the count first, so that the result grows by exactly the converted piece.
static bool convert_piece(const uint8_t* bytes, int32_t start, int32_t end, bool whole,
                          uint16_t source_page, uint16_t target_page, WideText& wide,
                          TextString& result, int32_t& length)
{
    DWORD flags = decode_flags(source_page);
    auto piece = reinterpret_cast<const char*>(bytes + start);
    int count = MultiByteToWideChar(source_page, flags, piece, end - start, nullptr, 0);
    if (count <= 0)
        return false;
    if (count > wide.capacity) {
        // A text of one piece gets a buffer of exactly its size; the pieces of a longer one
        // share one of a piece's size and a character more, since no code page gives more
        // UTF-16 units than bytes. Only a rest that could not be cut needs a larger one.
        release_wide_text(wide);
        wide.capacity = (whole || count > piece_size) ? count : piece_size + 1;
        wide.units = static_cast<WCHAR*>(
            allocate_memory(static_cast<size_t>(wide.capacity) * sizeof(WCHAR)));
    }
    count = MultiByteToWideChar(source_page, flags, piece, end - start, wide.units, wide.capacity);
    if (count <= 0)
        return false;
    int converted =
        WideCharToMultiByte(target_page, 0, wide.units, count, nullptr, 0, nullptr, nullptr);
    if (converted <= 0)
        return false;
    auto target = reinterpret_cast<char*>(reserve_text(result, length + converted) + length);
    converted =
        WideCharToMultiByte(target_page, 0, wide.units, count, target, converted, nullptr, nullptr);
    if (converted <= 0)
        return false;
    length += converted;
    return true;
}

static void convert_in_pieces(const TextString& source, uint16_t source_page, uint16_t target_page,
                              WideText& wide, TextString& result)
{
    const uint8_t* bytes = text_bytes(source);
    int32_t source_length = text_length(source);
    // Only a text longer than one piece needs to know where it may be cut.
    CutRule rule = source_length > piece_size ? cut_rule_of(source_page) : CutRule::anywhere;
    int32_t length = 0;
    for (int32_t start = 0; start < source_length;) {
        int32_t end = piece_end(rule, bytes, start, source_length);
        bool whole = start == 0 && end == source_length;
        if (!convert_piece(bytes, start, end, whole, source_page, target_page, wide, result,
                           length)) {
            release_text(result);
            return;
        }
        start = end;
    }
    set_text_length(result, length);
    tag_text(result, target_page);
}

void convert_code_page(const TextString& source, uint16_t target, TextString& result)
{
    result = {};
    if (text_length(source) == 0)
        return;
    uint16_t target_page = resolve_code_page(target);
    uint16_t source_page = resolve_code_page(text_code_page(source));
    if (source_page == target_page) {
        // Already in the target's code page under the target's tag: the value is the same, so
        // it is shared rather than copied, which spares a long line its second copy.
        if (text_code_page(source) == target_page) {
            assign_text(result, source);
            return;
        }
        int32_t length = text_length(source);
        memcpy(reserve_text(result, length), text_bytes(source), static_cast<size_t>(length));
        set_text_length(result, length);
        tag_text(result, target_page);
        return;
    }

    WideText wide;
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        convert_in_pieces(source, source_page, target_page, wide, result);
    }
    pop_cleanup_frame();
    release_wide_text(wide);
    if (resumed)
        continue_unwind();
}
