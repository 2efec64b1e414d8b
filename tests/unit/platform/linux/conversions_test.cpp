/*
 * Runs the two conversions between the bytes of a code page and UTF-16 units through one table for
 * each direction, then checks two properties across several pages. For each row the test fills a
 * buffer with a canary, sets the last error to a sentinel, makes the call and compares the result,
 * the last error, the converted text and the canary behind the buffer. The sentinel shows that a
 * successful call leaves the last error alone, so it has to be set right before the call. Results
 * count output units, not characters: a surrogate pair counts as 2 when decoding and as 4 bytes
 * when encoding to UTF-8.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/linux/last_error.h"
#include "platform/platform.h"

namespace {

// Differs from every error a row expects and from 0, so a call that clears the last error on
// success is noticed too.
constexpr DWORD sentinel = 0xdeadbeef;
constexpr WCHAR wide_canary = 0xCCCC;
constexpr char byte_canary = '\xCC';

// These flags are defined here for the tests; MB_PRECOMPOSED comes from the included headers.
constexpr DWORD MB_COMPOSITE = 0x2;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// A capacity of 0 is a count query: no buffer is passed. The last error is expected to stay
// the sentinel unless the case names an error.
struct DecodeCase {
    const char* why;
    UINT code_page;
    DWORD flags;
    std::string source;
    // When set, the call gets a count of -1 and must find the end itself; the zero then counts, so
    // "abc" gives 4.
    bool terminated;
    int capacity;
    int result;
    // Left empty for count queries and failures, where no text is compared.
    std::u16string units;
    DWORD error = sentinel;
};

// "h\xC3\xA9llo" is 6 bytes but 5 units, so capacity 5 succeeds and capacity 4 returns 0 with
// error 122. Refused parameters give 87 and refused flags 1004. Invalid UTF-8 is replaced byte by
// byte: "\xE2\x82x" becomes two U+FFFD and the x, three units. A literal such as "a\xFF" "b" is
// split because the hex escape would otherwise take in the b as another digit.
const DecodeCase decode_cases[] = {
    {"a count query gives the units needed", 65001, 0, "h\xC3\xA9llo", false, 0, 5, u""},
    {"a buffer of exactly that size is enough", 65001, 0, "h\xC3\xA9llo", false, 5, 5,
     u"h\u00E9llo"},
    {"one unit short fails and says so", 65001, 0, "h\xC3\xA9llo", false, 4, 0, u"", 122},
    {"a count of -1 includes the terminating zero", 65001, 0, "abc", true, 0, 4, u""},
    {"and converts it", 65001, 0, "abc", true, 4, 4, std::u16string(u"abc\0", 4)},
    {"a character beyond the BMP takes a surrogate pair", 65001, 0, "\xF0\x9F\x98\x80", false, 2, 2,
     u"\U0001F600"},
    {"an invalid byte becomes U+FFFD", 65001, 0,
     "a\xFF"
     "b",
     false, 8, 3, u"a\uFFFDb"},
    {"each byte of a cut-off sequence becomes one U+FFFD", 65001, 0, "\xE2\x82x", false, 8, 3,
     u"\uFFFD\uFFFDx"},
    {"a sequence cut off by the end of the source too", 65001, 0, "\xE2\x82", false, 8, 2,
     u"\uFFFD\uFFFD"},
    {"an overlong form is two invalid bytes", 65001, 0, "\xC0\x80", false, 8, 2, u"\uFFFD\uFFFD"},
    {"an encoded surrogate is three invalid bytes", 65001, 0, "\xED\xA0\x80", false, 8, 3,
     u"\uFFFD\uFFFD\uFFFD"},
    {"invalid input fails when the caller asks so", 65001, MB_ERR_INVALID_CHARS, "a\xFF", false, 8,
     0, u"", ERROR_NO_UNICODE_TRANSLATION},
    {"valid input passes that flag", 65001, MB_ERR_INVALID_CHARS, "ok", false, 8, 2, u"ok"},
    {"the longest sequence, U+10FFFF", 65001, 0, "\xF4\x8F\xBF\xBF", false, 8, 2, u"\U0010FFFF"},
    {"beyond U+10FFFF is four invalid bytes", 65001, 0, "\xF4\x90\x80\x80", false, 8, 4,
     u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"a lead byte no character uses", 65001, 0, "\xF8z", false, 8, 2, u"\uFFFDz"},
    {"CP1252 with MB_PRECOMPOSED, as the program asks", 1252, MB_PRECOMPOSED, "\x80\xE9", false, 8,
     2, u"\u20AC\u00E9"},
    {"CP1252's upper controls, and the bytes it gives no character", 1252, 0, "\x9F\x81\x8D", false,
     8, 3, u"\u0178\u0081\u008D"},
    {"ASCII has no byte above 127", 20127, MB_PRECOMPOSED, "a\x80", false, 8, 2, u"a\uFFFD"},
    {"which fails when the caller asks so", 20127, MB_ERR_INVALID_CHARS, "a\x80", false, 8, 0, u"",
     ERROR_NO_UNICODE_TRANSLATION},
    {"ISO-8859-1 is the first 256 code points", 28591, MB_PRECOMPOSED, "\xE9\x80", false, 8, 2,
     u"\u00E9\u0080"},
    {"a page the port does not have is an invalid parameter", 437, MB_PRECOMPOSED, "\xB0", false, 8,
     0, u"", 87},
    {"as is KOI8-R", 20866, 0, "\xC1", false, 8, 0, u"", 87},
    {"and UTF-7", 65000, 0, "Hi+AOk-", false, 8, 0, u"", 87},
    {"CP_ACP stands for the locale's code page", CP_ACP, 0, "abc", false, 8, 3, u"abc"},
    {"Windows refuses MB_PRECOMPOSED with UTF-8", 65001, MB_PRECOMPOSED, "abc", false, 8, 0, u"",
     1004},
    {"precomposed and composite at once are refused", 1252, MB_PRECOMPOSED | MB_COMPOSITE, "abc",
     false, 8, 0, u"", 1004},
    {"an unknown flag is refused", 1252, 0x100, "abc", false, 8, 0, u"", 1004},
    {"an unknown code page is an invalid parameter", 12345, 0, "abc", false, 8, 0, u"", 87},
    {"an empty source is an invalid parameter", 65001, 0, "", false, 8, 0, u"", 87},
};

TEST(MultiByteToWideChar, CountsConvertsAndReplaces)
{
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.why);
        // The extra element lies just past the capacity the call is told, so an overrun by one
        // unit changes it. It also keeps the buffer from being empty in a count query, where
        // back() is still read.
        std::vector<WCHAR> buffer(static_cast<size_t>(c.capacity) + 1, wide_canary);
        // The explicit count leaves out the zero that c_str() adds, so the result does not include
        // it either.
        int source_count = c.terminated ? -1 : static_cast<int>(c.source.size());
        set_last_error(sentinel);
        int result = MultiByteToWideChar(c.code_page, c.flags, c.source.c_str(), source_count,
                                         c.capacity > 0 ? buffer.data() : nullptr, c.capacity);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(GetLastError(), c.error);
        // After a failure the contents of the buffer are left unchecked; only the canary behind it
        // must survive.
        if (c.capacity > 0 && result > 0) {
            EXPECT_EQ(std::u16string(buffer.data(), static_cast<size_t>(result)), c.units);
        }
        EXPECT_EQ(buffer.back(), wide_canary) << "nothing is written past the buffer";
    }
}

struct EncodeCase {
    const char* why;
    UINT code_page;
    DWORD flags;
    std::u16string source;
    bool terminated;
    int capacity;
    int result;
    std::string bytes;
    DWORD error = sentinel;
    // Null leaves the choice of replacement to the conversion, which the rows expect to be '?'.
    const char* default_char = nullptr;
    // Decides whether the call gets a pointer for the answer at all. Passing one is itself an
    // error with UTF-8, so it cannot simply be passed every time.
    bool ask_for_default_use = false;
    BOOL default_used = FALSE;
};

const EncodeCase encode_cases[] = {
    {"a count query gives the bytes needed", 65001, 0, u"h\u00E9llo", false, 0, 6, ""},
    {"a buffer of exactly that size is enough", 65001, 0, u"h\u00E9llo", false, 6, 6,
     "h\xC3\xA9llo"},
    {"one byte short fails and says so", 65001, 0, u"h\u00E9llo", false, 5, 0, "", 122},
    {"a count of -1 includes the terminating zero", 65001, 0, u"abc", true, 4, 4,
     std::string("abc\0", 4)},
    {"a surrogate pair is one character", 65001, 0, u"\U0001F600", false, 8, 4, "\xF0\x9F\x98\x80"},
    {"an unpaired high surrogate becomes U+FFFD", 65001, 0,
     u"a\xD800"
     u"b",
     false, 8, 5,
     "a\xEF\xBF\xBD"
     "b"},
    {"so does one at the end of the source", 65001, 0, u"a\xD800", false, 8, 4, "a\xEF\xBF\xBD"},
    {"and an unpaired low surrogate", 65001, 0, u"\xDC00", false, 8, 3, "\xEF\xBF\xBD"},
    {"an unpaired surrogate fails when the caller asks so", 65001, WC_ERR_INVALID_CHARS, u"a\xD800",
     false, 8, 0, "", ERROR_NO_UNICODE_TRANSLATION},
    {"CP1252 has the euro sign", 1252, 0, u"\u20AC", false, 8, 1, "\x80"},
    {"a character CP1252 lacks becomes '?'", 1252, 0,
     u"\u0100"
     u"B",
     false, 8, 2, "?B", sentinel, nullptr, true, TRUE},
    {"and the caller learns when none was replaced", 1252, 0, u"AB", false, 8, 2, "AB", sentinel,
     nullptr, true, FALSE},
    {"each unit of a pair CP1252 lacks is replaced", 1252, 0, u"\U0001F600", false, 8, 2, "??"},
    {"the caller's default character replaces", 1252, 0,
     u"\u0100"
     u"B",
     false, 8, 2, "*B", sentinel, "*", true, TRUE},
    {"CP1252's upper controls", 1252, 0, u"\u0178\u0081\u00FF", false, 8, 3, "\x9F\x81\xFF"},
    {"CP1252 lacks the C1 controls it puts other characters at", 1252, 0, u"\u0080", false, 8, 1,
     "?"},
    {"ASCII lacks every accented letter", 20127, 0, u"\u00E9", false, 8, 1, "?"},
    {"Latin-1 has the first 256 code points", 28591, 0, u"\u00E9\u0080", false, 8, 2, "\xE9\x80"},
    {"and lacks the euro sign", 28591, 0, u"\u20AC", false, 8, 1, "?", sentinel, nullptr, true,
     TRUE},
    {"a page the port does not have is an invalid parameter", 28605, 0, u"\u20AC", false, 8, 0, "",
     87},
    {"as is UTF-7", 65000, 0, u"Hi", false, 16, 0, "", 87},
    {"UTF-8 takes no default character", 65001, 0, u"a", false, 8, 0, "", 87, "?"},
    {"nor asks whether one was used", 65001, 0, u"a", false, 8, 0, "", 87, nullptr, true},
    {"only UTF-8 takes WC_ERR_INVALID_CHARS", 1252, WC_ERR_INVALID_CHARS, u"a", false, 8, 0, "",
     1004},
    {"UTF-8 takes no other flag", 65001, 0x400, u"a", false, 8, 0, "", 1004},
    {"an unknown code page is an invalid parameter", 12345, 0, u"a", false, 8, 0, "", 87},
    {"an empty source is an invalid parameter", 65001, 0, u"", false, 8, 0, "", 87},
};

TEST(WideCharToMultiByte, CountsConvertsAndReplaces)
{
    for (const EncodeCase& c : encode_cases) {
        SCOPED_TRACE(c.why);
        std::vector<char> buffer(static_cast<size_t>(c.capacity) + 1, byte_canary);
        int source_count = c.terminated ? -1 : static_cast<int>(c.source.size());
        // 7 is neither TRUE nor FALSE, so a call that never writes its answer fails the comparison
        // below even where FALSE is expected.
        BOOL default_used = 7;
        set_last_error(sentinel);
        int result =
            WideCharToMultiByte(c.code_page, c.flags, c.source.c_str(), source_count,
                                c.capacity > 0 ? buffer.data() : nullptr, c.capacity,
                                c.default_char, c.ask_for_default_use ? &default_used : nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.capacity > 0 && result > 0) {
            EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(result)), c.bytes);
        }
        // The answer is compared only after a successful call; the rows for refused calls expect
        // nothing of it.
        if (c.ask_for_default_use && result > 0) {
            EXPECT_EQ(default_used, c.default_used);
        }
        EXPECT_EQ(buffer.back(), byte_canary) << "nothing is written past the buffer";
    }
}

// The second round comes back to 1252 straight after 65001, so a conversion that held on to the
// previous page's table would give the wrong character.
TEST(MultiByteToWideChar, AlternatingCodePagesEachConvertAsTheirOwn)
{
    for (int round = 0; round < 2; ++round) {
        for (UINT code_page : {1252u, 28591u, 65001u}) {
            SCOPED_TRACE(code_page);
            WCHAR unit = 0;
            ASSERT_EQ(MultiByteToWideChar(code_page, 0, "\x80", 1, &unit, 1), 1);
            // Byte 0x80 tells the three pages apart: the euro sign in 1252, the control U+0080 in
            // Latin-1, and in UTF-8 a continuation byte without a lead, hence U+FFFD.
            WCHAR expected = code_page == 1252 ? 0x20AC : code_page == 28591 ? 0x0080 : 0xFFFD;
            EXPECT_EQ(unit, expected);
        }
    }
}

// Every byte of a single-byte page the port has comes back as itself, through its character.
TEST(SingleBytePages, EveryByteComesBackThroughItsCharacter)
{
    // ASCII, 20127, cannot join this list: its bytes above 127 have no character and would fail
    // under the flag used here.
    for (UINT code_page : {1252u, 28591u}) {
        // The counter is an int because a char could not reach 256 and the loop would not end.
        for (int value = 0; value < 256; ++value) {
            SCOPED_TRACE(testing::Message() << code_page << " byte " << value);
            char byte = static_cast<char>(value);
            WCHAR unit = 0;
            // With this flag a byte without a character fails instead of turning into U+FFFD. Even
            // 0x81 in CP1252 must pass, as U+0081.
            ASSERT_EQ(MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1), 1);
            char back = 0;
            // Starts as TRUE so that the call has to write FALSE itself.
            BOOL used = TRUE;
            ASSERT_EQ(WideCharToMultiByte(code_page, 0, &unit, 1, &back, 1, nullptr, &used), 1);
            EXPECT_EQ(back, byte);
            // Byte 63 is '?' itself, so for that value the comparison above cannot tell a true
            // conversion from a replacement; this answer can.
            EXPECT_FALSE(used);
        }
    }
}

} // namespace
