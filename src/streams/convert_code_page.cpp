// The re-encoding of a TextString between code pages, through UTF-16 a piece at a time. Ends
// the program with 203 when memory runs out, after releasing its temporary.
#include "streams/convert_code_page.h"

#include <cstring>

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "streams/stream_process_state.h"

// The code page a tag or a target names: 0 stands for default_code_page, 1 for the OEM code
// page, any other value for itself.
static uint16_t code_page_of_tag(uint16_t code_page)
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
constexpr int32_t default_piece_size = 64 * 1024;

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

// The most bytes that one character of the source takes: four in UTF-8, two in a double-byte
// page. A piece is converted together with this many bytes behind its cut, so that no
// character in front of the cut meets the end of what is converted: there the conversion
// treats a sequence differently (in UTF-8 a lead byte near the end takes every byte up to it
// into one U+FFFD, where inside the text the first byte that does not continue it ends it).
constexpr int32_t character_reach = 4;

// Where a text in the source code page may be cut: between any two bytes, in UTF-8 by its
// continuation bytes, in a double-byte page by its lead bytes; or nowhere, for a page whose
// lead bytes could not be learnt, which is converted whole.
struct CutRule {
    enum Kind : uint8_t { anywhere, utf8, lead_bytes, nowhere } kind;
    bool lead[256];
};

// A byte of a double-byte page starts a character of two when the conversion takes it and the
// 'A' behind it, a second byte in every double-byte page, as one; no page has a lead byte
// below 0x80. The 128 candidates are asked in one conversion, each in a group of itself, 'A'
// and a line feed, which keeps the group apart from the next.
constexpr int lead_candidates = 0x80;
constexpr int question_group = 3;
constexpr int question_length = lead_candidates * question_group;

bool find_lead_bytes(uint16_t code_page, bool (&lead)[256])
{
    memset(lead, 0, sizeof lead);
    char question[question_length];
    for (int k = 0; k < lead_candidates; ++k) {
        question[k * question_group] = static_cast<char>(0x80 + k);
        question[k * question_group + 1] = 'A';
        question[k * question_group + 2] = '\n';
    }
    WCHAR answer[question_length];
    int count = MultiByteToWideChar(code_page, MB_PRECOMPOSED, question, question_length, answer,
                                    question_length);
    if (count <= 0)
        return false;
    // A lead byte takes the 'A' into one character, so its group gives two units; any other
    // group gives three. Every group ends with the line feed's unit, as the answer does.
    WCHAR line_feed = answer[count - 1];
    int at = 0;
    for (int k = 0; k < lead_candidates; ++k) {
        if (at + 1 < count && answer[at + 1] == line_feed) {
            lead[0x80 + k] = true;
            at += 2;
        } else if (at + 2 < count && answer[at + 2] == line_feed) {
            at += 3;
        } else {
            break;
        }
    }
    if (at == count)
        return true;
    memset(lead, 0, sizeof lead);
    return false;
}

// A page with lead bytes is a double-byte page, one without a single-byte page. A page whose
// answer cannot be read is converted whole, which is never cut wrongly; the pages that refuse
// the question (ISO-2022, HZ, UTF-7 and GB18030, which refuse MB_PRECOMPOSED) refuse their
// text too, so for them it costs nothing.
static void find_cut_rule(uint16_t source_page, CutRule& rule)
{
    memset(rule.lead, 0, sizeof rule.lead);
    if (source_page == CP_UTF8) {
        rule.kind = CutRule::utf8;
        return;
    }
    if (!find_lead_bytes(source_page, rule.lead)) {
        rule.kind = CutRule::nowhere;
        return;
    }
    rule.kind = CutRule::anywhere;
    for (bool is_lead : rule.lead) {
        if (is_lead)
            rule.kind = CutRule::lead_bytes;
    }
}

static bool is_continuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The end of the piece that starts at `start`, a character boundary: about piece_size bytes
// on, at a character boundary, or the end of the text. A last piece takes the rest when it
// would leave less than a character's reach behind the cut.
static int32_t piece_end(const CutRule& rule, const uint8_t* bytes, int32_t start, int32_t length,
                         int32_t piece_size)
{
    if (rule.kind == CutRule::nowhere || length - start <= piece_size + character_reach)
        return length;
    int32_t end = start + piece_size;
    switch (rule.kind) {
    case CutRule::utf8:
        // A character starts at a byte that is not a continuation byte and takes at most three
        // of them behind it; any other continuation byte is an invalid character of its own.
        // So a cut in front of a byte that is not a continuation byte, or of one behind three
        // others, is between two characters: one of them is at most three bytes back.
        while (is_continuation(bytes[end]) &&
               !(is_continuation(bytes[end - 1]) && is_continuation(bytes[end - 2]) &&
                 is_continuation(bytes[end - 3])))
            --end;
        return end;
    case CutRule::lead_bytes: {
        // A byte that is no lead byte ends a character, as the character itself or as the
        // second byte of one. Behind it, or from the piece's start, a run of lead bytes pairs
        // up, each taking the byte behind it; so the cut falls after an even count of them.
        // The look-back never passes the piece's start, so the work stays linear.
        int32_t run_start = end;
        while (run_start > start && rule.lead[bytes[run_start - 1]])
            --run_start;
        return (end - run_start) % 2 == 0 ? end : end - 1;
    }
    default:
        return end;
    }
}

// Converts source bytes [start, end) through the UTF-16 buffer and appends them to the
// result at `length`; false when either conversion yields nothing. Behind a cut the source is
// read up to `reach_end`, and the characters of [end, reach_end), counted alone, are dropped
// from the UTF-16 text again. Each conversion asks for the count first, so that the result
// grows by exactly the converted piece.
static bool convert_piece(const uint8_t* bytes, int32_t start, int32_t end, int32_t reach_end,
                          int32_t buffer_size, uint16_t source_page, uint16_t target_page,
                          WideText& wide, TextString& result, int32_t& length)
{
    DWORD flags = decode_flags(source_page);
    auto piece = reinterpret_cast<const char*>(bytes + start);
    int count = MultiByteToWideChar(source_page, flags, piece, reach_end - start, nullptr, 0);
    if (count <= 0)
        return false;
    if (count > wide.capacity) {
        // The pieces share one buffer; no code page gives more UTF-16 units than bytes, so
        // only a stranger page needs a larger one.
        release_wide_text(wide);
        wide.capacity = count > buffer_size ? count : buffer_size;
        wide.units = static_cast<WCHAR*>(
            allocate_memory(static_cast<size_t>(wide.capacity) * sizeof(WCHAR)));
    }
    count = MultiByteToWideChar(source_page, flags, piece, reach_end - start, wide.units,
                                wide.capacity);
    if (count <= 0)
        return false;
    if (reach_end > end) {
        int beyond =
            MultiByteToWideChar(source_page, flags, reinterpret_cast<const char*>(bytes + end),
                                reach_end - end, nullptr, 0);
        if (beyond <= 0 || beyond >= count)
            return false;
        count -= beyond;
    }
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

static void convert_pieces(const TextString& source, uint16_t source_page, uint16_t target_page,
                           int32_t piece_size, WideText& wide, TextString& result)
{
    const uint8_t* bytes = text_bytes(source);
    int32_t source_length = text_length(source);
    CutRule rule;
    // Only a text longer than one piece needs to know where it may be cut. A text of one
    // piece gets a buffer of exactly its size.
    int32_t buffer_size = 0;
    if (source_length > piece_size + character_reach) {
        find_cut_rule(source_page, rule);
        buffer_size = piece_size + character_reach;
    } else {
        rule.kind = CutRule::anywhere;
    }
    int32_t length = 0;
    for (int32_t start = 0; start < source_length;) {
        int32_t end = piece_end(rule, bytes, start, source_length, piece_size);
        int32_t reach_end = end;
        if (rule.kind != CutRule::anywhere && end < source_length)
            reach_end = end + character_reach;
        if (!convert_piece(bytes, start, end, reach_end, buffer_size, source_page, target_page,
                           wide, result, length)) {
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
    convert_code_page_in_pieces(source, target, result, default_piece_size);
}

void convert_code_page_in_pieces(const TextString& source, uint16_t target, TextString& result,
                                 int32_t piece_size)
{
    result = {};
    if (text_length(source) == 0)
        return;
    uint16_t target_page = code_page_of_tag(target);
    uint16_t source_page = code_page_of_tag(text_code_page(source));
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
        convert_pieces(source, source_page, target_page, piece_size, wide, result);
    }
    pop_cleanup_frame();
    release_wide_text(wide);
    if (resumed)
        continue_unwind();
}
