// The conversions on musl, which GoogleTest (built on glibc) cannot link with: the cases where
// musl's iconv differs from glibc's, run through the port's own conversion code. Prints each
// failing case and exits 1 when there is one.
#include <cstdio>
#include <cstring>

#include "platform/linux/last_error.h"
#include "platform/platform.h"

namespace {

// Stored before the conversions of a case. Rows that expect it back say that a successful call
// leaves the last error alone.
constexpr DWORD sentinel = 0xdeadbeef;

struct EncodeCase {
    const char* why;
    UINT code_page;
    const char16_t* source;
    // The number of bytes, which the sizing call and the real conversion must both return; 0 means
    // failure.
    int result;
    const char* bytes;
    // Compared only when the result is above 0, so its value does not count in the rows that fail.
    BOOL default_used;
    DWORD error;
};

// musl stands '*' in for a character the code page lacks and only counts it: each must still
// become the default character, and the caller learn of it.
const EncodeCase encode_cases[] = {
    {"CP1252 lacks U+0100", 1252, u"\u0100B", 2, "?B", TRUE, sentinel},
    {"and has the euro sign", 1252, u"\u20AC", 1, "\x80", FALSE, sentinel},
    {"each unit of a pair it lacks is replaced", 1252, u"\U0001F600", 2, "??", TRUE, sentinel},
    {"ASCII by a name musl knows", 20127, u"a\u00E9", 2, "a?", TRUE, sentinel},
    {"ISO-8859-15", 28605, u"\u20AC\u00A4", 2, "\xA4?", TRUE, sentinel},
    {"KOI8-R", 20866, u"\u0430\u00E9", 2, "\xC1?", TRUE, sentinel},
    {"CP437", 437, u"\u2591\u20AC", 2, "\xB0?", TRUE, sentinel},
    {"EUC-JP encodes what it has", 20932, u"\u3042\u0100", 3, "\xA4\xA2?", TRUE, sentinel},
    {"musl encodes no GB18030: the unknown code page's failure", 54936, u"a", 0, "", FALSE, 87},
    {"nor Big5", 950, u"a", 0, "", FALSE, 87},
    {"nor MACINTOSH", 10000, u"a", 0, "", FALSE, 87},
};

struct DecodeCase {
    const char* why;
    UINT code_page;
    const char* source;
    int result;
    const char16_t* units;
    DWORD error;
};

const DecodeCase decode_cases[] = {
    {"ASCII has no byte above 127", 20127, "a\x80", 2, u"a\uFFFD", sentinel},
    {"CP1252", 1252, "\x80\xE9", 2, u"\u20AC\u00E9", sentinel},
    {"CP866", 866, "\xE0", 1, u"\u0440", sentinel},
    {"GB18030 decodes", 54936, "\xC4\xE3", 1, u"\u4F60", sentinel},
    {"musl has no UTF-7", 65000, "Hi+AOk-", 0, u"", 87},
    {"nor CP874", 874, "a", 0, u"", 87},
    {"nor CP932", 932, "a", 0, u"", 87},
};

// Counts failed checks and not cases, as one case can fail several. Any value but 0 makes main
// return 1.
int failures = 0;

void fail(const char* why, const char* what)
{
    std::printf("FAILED: %s: %s\n", why, what);
    ++failures;
}

// Counts UTF-16 units up to the terminator and not characters: U+1F600 is a surrogate pair and
// counts as 2, which is why its row expects two question marks.
size_t units_in(const char16_t* units)
{
    size_t count = 0;
    while (units[count] != 0)
        ++count;
    return count;
}

} // namespace

int main()
{
    for (const EncodeCase& c : encode_cases) {
        char buffer[16];
        std::memset(buffer, '\xCC', sizeof buffer);
        // Neither TRUE nor FALSE, so a flag the conversion leaves unset matches no row.
        BOOL used = 7;
        set_last_error(sentinel);
        auto count = static_cast<int>(units_in(c.source));
        auto source = reinterpret_cast<const WCHAR*>(c.source);
        // A null buffer of size 0 asks for the needed size alone, which must agree with what the
        // real conversion then returns.
        int needed =
            WideCharToMultiByte(c.code_page, 0, source, count, nullptr, 0, nullptr, nullptr);
        // The call is told of 8 of the 16 bytes, so buffer[8] is the first one it must leave at
        // 0xCC.
        int result = WideCharToMultiByte(c.code_page, 0, source, count, buffer, 8, nullptr, &used);
        // The count is checked first because memcmp runs over `result` bytes: it is reached only
        // when that equals the row's own count, and so stays within the expected bytes.
        if (result != c.result || needed != c.result)
            fail(c.why, "count");
        else if (std::memcmp(buffer, c.bytes, static_cast<size_t>(result)) != 0)
            fail(c.why, "bytes");
        else if (result > 0 && used != c.default_used)
            fail(c.why, "whether the default character was used");
        // Stands outside the chain above, so a wrong last error is reported even when the count
        // was wrong too. It covers both calls, as the sentinel was stored before the first.
        if (GetLastError() != c.error)
            fail(c.why, "last error");
        if (buffer[8] != '\xCC')
            fail(c.why, "written past the buffer");
    }
    for (const DecodeCase& c : decode_cases) {
        WCHAR buffer[8] = {};
        set_last_error(sentinel);
        // The terminator is left out of the length, so it is not converted and does not appear in
        // the expected count.
        auto count = static_cast<int>(std::strlen(c.source));
        int result = MultiByteToWideChar(c.code_page, 0, c.source, count, buffer, 8);
        if (result != c.result)
            fail(c.why, "count");
        else if (std::memcmp(buffer, c.units, static_cast<size_t>(result) * sizeof(WCHAR)) != 0)
            fail(c.why, "units");
        if (GetLastError() != c.error)
            fail(c.why, "last error");
    }
    std::printf("%s\n", failures == 0 ? "all conversions as expected" : "conversions differ");
    return failures == 0 ? 0 : 1;
}
