// Converts random lines in small pieces and whole through the system's own conversion calls,
// and compares the two: the pieces must give exactly the bytes of the whole. The lines mix
// characters, invalid bytes and long runs of one kind of byte, so that cuts fall next to
// every kind of byte. First it compares the lead bytes that the pieces' cuts learn in one
// call with those of a count byte by byte. A line or a byte that differs is written out, and
// the program then exits with status 1.
#include <cstdint>

#include "core/halt.h"
#include "core/memory.h"
#include "frame/modules.h"
#include "frame/program_start.h"
#include "platform/platform.h"
#include "streams/convert_code_page.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

namespace {

constexpr UINT CP_UTF7 = 65000;

// xorshift32: the same lines on every run.
uint32_t random_state = 0x2545F491;

uint32_t random_below(uint32_t bound)
{
    random_state ^= random_state << 13;
    random_state ^= random_state >> 17;
    random_state ^= random_state << 5;
    return random_state % bound;
}

uint8_t random_between(uint32_t low, uint32_t high)
{
    return static_cast<uint8_t>(low + random_below(high - low + 1));
}

constexpr int32_t line_capacity = 4096;

struct Line {
    uint8_t bytes[line_capacity];
    int32_t length;

    void put(uint32_t byte)
    {
        if (length < line_capacity)
            bytes[length++] = static_cast<uint8_t>(byte);
    }
    void put_run(uint32_t low, uint32_t high, uint32_t longest)
    {
        for (uint32_t n = 1 + random_below(longest); n > 0; --n)
            put(random_between(low, high));
    }
};

Line line;

uint8_t continuation() { return random_between(0x80, 0xBF); }

// UTF-8 characters of one to four bytes and every kind of invalid sequence: continuation
// bytes alone and in runs, sequences cut short by the end, by an ASCII byte or by another
// lead, overlong forms, surrogates, code points above U+10FFFF and bytes that are never valid.
void put_utf8_token()
{
    switch (random_below(16)) {
    case 0:
    case 1:
        line.put(random_between(0x20, 0x3E)); // no '?', which stands for a lost character
        break;
    case 2:
        line.put(random_between(0xC2, 0xDF));
        line.put(continuation());
        break;
    case 3:
        line.put(0xE2);
        line.put(random_between(0x80, 0x84));
        line.put(continuation());
        break;
    case 4:
        line.put(0xF0);
        line.put(random_between(0x90, 0xBF));
        line.put(continuation());
        line.put(continuation());
        break;
    case 5:
        line.put_run(0x80, 0xBF, 6);
        break;
    case 6:
        line.put_run(0x80, 0x80, 300);
        break;
    case 7:
        // A lead and fewer continuation bytes than it announces.
        line.put(random_between(0xC0, 0xFF));
        for (uint32_t n = random_below(3); n > 0; --n)
            line.put(continuation());
        break;
    case 8:
        line.put(random_between(0xE0, 0xF4));
        line.put(random_between(0x41, 0x5A));
        break;
    case 9:
        line.put_run(0xC0, 0xFF, 40);
        break;
    case 10:
        line.put(0xC0 + random_below(2)); // overlong forms of two bytes
        line.put(continuation());
        break;
    case 11:
        line.put(0xE0);
        line.put(random_between(0x80, 0x9F));
        line.put(continuation());
        break;
    case 12:
        line.put(0xED);
        line.put(random_between(0xA0, 0xBF));
        line.put(continuation());
        break;
    case 13:
        line.put(0xF0);
        line.put(random_between(0x80, 0x8F));
        line.put(continuation());
        line.put(continuation());
        break;
    case 14:
        for (uint32_t n = 1 + random_below(50); n > 0; --n) {
            line.put(random_between(0xE0, 0xEF));
            line.put(random_between(0x41, 0x5A));
        }
        break;
    default:
        line.put(random_between(0xF5, 0xFF));
        line.put(continuation());
        break;
    }
}

struct DoubleBytePage {
    uint16_t page;
    uint8_t lead_low, lead_high;     // one range of lead bytes
    uint8_t lead2_low, lead2_high;   // and a second one, or the first again
    uint8_t single_low, single_high; // high bytes that are characters of their own
};

// Pairs of a lead and a trail byte, leads alone or before a byte that is no trail byte, the
// page's single high bytes, and runs of lead bytes, which pair up whatever they are.
void put_double_byte_token(const DoubleBytePage& page)
{
    auto lead = [&page] {
        return random_below(2) == 0 ? random_between(page.lead_low, page.lead_high)
                                    : random_between(page.lead2_low, page.lead2_high);
    };
    switch (random_below(9)) {
    case 0:
    case 1:
        line.put(random_between(0x20, 0x7E));
        break;
    case 2:
        line.put(lead());
        line.put(random_between(0x40, 0xFE));
        break;
    case 3:
        line.put(lead());
        line.put(random_between(0x00, 0x3F));
        break;
    case 4:
        line.put(random_between(page.single_low, page.single_high));
        break;
    case 5:
        for (uint32_t n = 1 + random_below(200); n > 0; --n)
            line.put(lead());
        break;
    case 6:
        line.put_run(0x80, 0xFF, 60);
        break;
    case 7:
        line.put(lead());
        break;
    default:
        line.put(random_between(0x00, 0xFF));
        break;
    }
}

// High bytes in runs and alone among ASCII: in a single-byte page every byte is a character.
void put_single_byte_token()
{
    switch (random_below(4)) {
    case 0:
        line.put(random_between(0x20, 0x7E));
        break;
    case 1:
        line.put_run(0x80, 0xFF, 60);
        break;
    default:
        line.put(random_between(0x00, 0xFF));
        break;
    }
}

void write_text(const ShortText& text)
{
    write_short_text(0, thread_streams().output_stream, text);
}

void write_number(int32_t value) { write_integer(0, thread_streams().output_stream, value); }

void end_line() { finish_output_line(thread_streams().output_stream); }

// UTF-7 writes every UTF-16 unit, a lone surrogate included, but the pieces close their runs
// of base64 where the whole does not; so texts in UTF-7 are compared as the UTF-16 they give.
bool same_utf16(const TextString& a, const TextString& b)
{
    static WCHAR units_a[line_capacity * 2];
    static WCHAR units_b[line_capacity * 2];
    auto decode = [](const TextString& text, WCHAR* units) {
        return MultiByteToWideChar(CP_UTF7, 0, reinterpret_cast<const char*>(text_bytes(text)),
                                   text_length(text), units, line_capacity * 2);
    };
    int count = decode(a, units_a);
    if (count <= 0 || count != decode(b, units_b))
        return false;
    for (int i = 0; i < count; ++i) {
        if (units_a[i] != units_b[i])
            return false;
    }
    return true;
}

bool same_bytes(const TextString& a, const TextString& b)
{
    int32_t length = text_length(a);
    if (length != text_length(b) || text_code_page(a) != text_code_page(b))
        return false;
    const uint8_t* x = text_bytes(a);
    const uint8_t* y = text_bytes(b);
    for (int32_t i = 0; i < length; ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

void write_line_bytes()
{
    ShortText hex{};
    for (int32_t i = 0; i < line.length; ++i) {
        if (hex.length > 250) {
            write_text(hex);
            hex.length = 0;
        }
        constexpr char digits[] = "0123456789ABCDEF";
        hex.bytes[hex.length++] = static_cast<uint8_t>(digits[line.bytes[i] >> 4]);
        hex.bytes[hex.length++] = static_cast<uint8_t>(digits[line.bytes[i] & 15]);
    }
    write_text(hex);
    end_line();
}

constexpr int32_t lines_per_page = 3000;
int32_t failures = 0;

// Converts the line whole and in pieces of 8 to 71 bytes, and reports a difference.
void compare(uint16_t source_page, uint16_t target_page, int32_t line_number)
{
    TextString source;
    uint8_t* bytes = reserve_text(source, line.length);
    for (int32_t i = 0; i < line.length; ++i)
        bytes[i] = line.bytes[i];
    set_text_length(source, line.length);
    tag_text(source, source_page);
    int32_t piece_size = 8 + static_cast<int32_t>(random_below(64));
    TextString whole;
    TextString pieces;
    convert_code_page_in_pieces(source, target_page, whole, line_capacity * 2);
    convert_code_page_in_pieces(source, target_page, pieces, piece_size);
    bool same = target_page == CP_UTF7 ? same_utf16(whole, pieces) : same_bytes(whole, pieces);
    if (!same || text_length(whole) == 0) {
        ++failures;
        write_text(short_text("DIFFERS: page "));
        write_number(source_page);
        write_text(short_text(", line "));
        write_number(line_number);
        write_text(short_text(", pieces of "));
        write_number(piece_size);
        write_text(short_text(", whole "));
        write_number(text_length(whole));
        write_text(short_text(" bytes, in pieces "));
        write_number(text_length(pieces));
        write_text(short_text(" bytes; the line:"));
        end_line();
        write_line_bytes();
    }
    release_text(pieces);
    release_text(whole);
    release_text(source);
}

void check_page(uint16_t source_page, uint16_t target_page, void (*put_token)(const void*),
                const void* data)
{
    int32_t failures_before = failures;
    for (int32_t n = 0; n < lines_per_page; ++n) {
        line.length = 0;
        int32_t wanted = 16 + static_cast<int32_t>(random_below(line_capacity - 16));
        while (line.length < wanted)
            put_token(data);
        compare(source_page, target_page, n);
    }
    write_text(short_text("page "));
    write_number(source_page);
    write_text(short_text(" into "));
    write_number(target_page);
    write_text(short_text(": "));
    write_number(lines_per_page);
    write_text(short_text(" lines, "));
    write_number(failures - failures_before);
    write_text(short_text(" differ"));
    end_line();
}

// The lead bytes as the conversion in pieces learnt them before it asked in one call: one
// count of each candidate and an 'A' behind it, a character of one unit for a lead byte.
void lead_bytes_byte_by_byte(uint16_t page, bool (&lead)[256])
{
    for (int byte = 0; byte < 256; ++byte) {
        const char pair[2] = {static_cast<char>(byte), 'A'};
        lead[byte] =
            byte >= 0x80 && MultiByteToWideChar(page, MB_PRECOMPOSED, pair, 2, nullptr, 0) == 1;
    }
}

// The lead bytes that find_lead_bytes learns in one call against those of the count byte by
// byte; a difference is written out byte by byte.
void compare_lead_bytes(uint16_t page)
{
    bool in_one_call[256];
    bool byte_by_byte[256];
    bool answered = find_lead_bytes(page, in_one_call);
    lead_bytes_byte_by_byte(page, byte_by_byte);
    int32_t leads = 0;
    int32_t differences = 0;
    for (int byte = 0; byte < 256; ++byte) {
        leads += byte_by_byte[byte] ? 1 : 0;
        if (in_one_call[byte] != byte_by_byte[byte]) {
            ++differences;
            write_text(short_text("DIFFERS: page "));
            write_number(page);
            write_text(short_text(", byte "));
            write_number(byte);
            if (in_one_call[byte])
                write_text(short_text(" a lead byte in one call only"));
            else
                write_text(short_text(" a lead byte byte by byte only"));
            end_line();
        }
    }
    failures += differences;
    write_text(short_text("page "));
    write_number(page);
    write_text(short_text(": "));
    write_number(leads);
    write_text(short_text(" lead bytes byte by byte, "));
    write_number(differences);
    if (answered)
        write_text(short_text(" differ in one call"));
    else
        write_text(short_text(" differ; one call had no answer"));
    end_line();
}

// Lead bytes and single high bytes of each page, as the conversion calls treat them.
constexpr DoubleBytePage double_byte_pages[] = {
    {932, 0x81, 0x9F, 0xE0, 0xFC, 0xA1, 0xDF},
    {936, 0x81, 0xFE, 0x81, 0xFE, 0x80, 0x80},
    {949, 0x81, 0xFE, 0x81, 0xFE, 0x80, 0x80},
    {950, 0x81, 0xFE, 0x81, 0xFE, 0x80, 0x80},
};

constexpr uint16_t single_byte_pages[] = {437, 1252};
// The pages of the checks in pieces, and more double-byte, single-byte and EBCDIC pages. Not
// UTF-8, which is cut by its continuation bytes and never asked: there a lead byte at the end
// of a text takes the bytes behind it into one U+FFFD, so that a count byte by byte would
// take E0 to F4 for lead bytes. 54936 refuses MB_PRECOMPOSED, both ways of asking.
constexpr uint16_t lead_byte_pages[] = {932,   936,   949,  950,   437,   1252, 850,  866,
                                        874,   1250,  1251, 1253,  1255,  1256, 1258, 28591,
                                        20127, 54936, 1361, 20932, 10001, 37,   500};

[[noreturn]] void run_checks()
{
    start_modules();
    for (uint16_t page : lead_byte_pages)
        compare_lead_bytes(page);
    // Into Windows-1252, where every character of the lines but the invalid ones, which
    // become U+FFFD and then '?', has its own byte.
    check_page(
        CP_UTF8, 1252, [](const void*) { put_utf8_token(); }, nullptr);
    // Into UTF-7, which keeps them all, so that a character of four bytes taken apart, which
    // gives "??" in 1252 as the whole one does, shows.
    check_page(
        CP_UTF8, CP_UTF7, [](const void*) { put_utf8_token(); }, nullptr);
    // Into UTF-8, which keeps every character, the page's default character included.
    for (const DoubleBytePage& page : double_byte_pages) {
        check_page(
            page.page, CP_UTF8,
            [](const void* data) {
                put_double_byte_token(*static_cast<const DoubleBytePage*>(data));
            },
            &page);
    }
    // Single-byte pages into UTF-8, which keeps every character they have.
    for (uint16_t page : single_byte_pages)
        check_page(
            page, CP_UTF8, [](const void*) { put_single_byte_token(); }, nullptr);
    if (failures != 0)
        halt(1);
    end_program();
}

} // namespace

void process_entry() { enter_program(run_checks); }

// The checks read nothing, so the process is their only module.
static constexpr ModuleEntry check_modules[] = {{start_process, nullptr}};
constinit const ModuleTable module_table = {check_modules, 1};
