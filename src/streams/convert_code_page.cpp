// The re-encoding of a TextString between code pages, through UTF-16 a piece at a time. Ends
// the program with 203 when memory runs out, after releasing its temporary.
#include <cstring>

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "streams/code_pages.h"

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

// How a text in the source code page may be cut without cutting a character.
enum class CutRule { anywhere, before_non_continuation_byte, after_whole_double_byte, nowhere };

struct SourcePieces {
    CutRule rule;
    CPINFO info;
};

static SourcePieces pieces_of(uint16_t source_page)
{
    SourcePieces pieces{CutRule::nowhere, {}};
    if (source_page == CP_UTF8) {
        pieces.rule = CutRule::before_non_continuation_byte;
    } else if (GetCPInfo(source_page, &pieces.info)) {
        if (pieces.info.MaxCharSize == 1)
            pieces.rule = CutRule::anywhere;
        else if (pieces.info.MaxCharSize == 2 && pieces.info.LeadByte[0] != 0)
            pieces.rule = CutRule::after_whole_double_byte;
    }
    // Other multi-byte pages may carry a shift state from one character to the next, so
    // their text is converted whole.
    return pieces;
}

static bool is_lead_byte(const CPINFO& info, uint8_t byte)
{
    for (UINT i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2) {
        if (byte >= info.LeadByte[i] && byte <= info.LeadByte[i + 1])
            return true;
    }
    return false;
}

// The end of the piece that starts at `start`: about piece_size bytes on, at a character
// boundary, or the end of the text.
static int32_t piece_end(const SourcePieces& pieces, const uint8_t* bytes, int32_t start,
                         int32_t length)
{
    if (length - start <= piece_size || pieces.rule == CutRule::nowhere)
        return length;
    int32_t end = start + piece_size;
    switch (pieces.rule) {
    case CutRule::before_non_continuation_byte:
        while (end > start + 1 && (bytes[end] & 0xC0) == 0x80)
            --end;
        return end;
    case CutRule::after_whole_double_byte: {
        // A trail byte can look like a lead byte, so the characters are counted from the
        // piece's start, which is a boundary.
        int32_t position = start;
        while (position < end)
            position += is_lead_byte(pieces.info, bytes[position]) ? 2 : 1;
        return position < length ? position : length;
    }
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
    // MB_PRECOMPOSED is refused together with UTF-8.
    DWORD flags = source_page == CP_UTF8 ? 0 : MB_PRECOMPOSED;
    auto piece = reinterpret_cast<const char*>(bytes + start);
    int count = MultiByteToWideChar(source_page, flags, piece, end - start, nullptr, 0);
    if (count <= 0)
        return false;
    if (wide.units == nullptr) {
        // A text of one piece gets a buffer of exactly its size; the pieces of a longer one
        // share one of a piece's size and a character more, since no code page gives more
        // UTF-16 units than bytes.
        wide.capacity = whole ? count : piece_size + 1;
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
    SourcePieces pieces{CutRule::nowhere, {}};
    // Only a text longer than one piece needs to know where it may be cut.
    if (source_length > piece_size)
        pieces = pieces_of(source_page);
    int32_t length = 0;
    for (int32_t start = 0; start < source_length;) {
        int32_t end = piece_end(pieces, bytes, start, source_length);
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
