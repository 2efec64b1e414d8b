// convert_code_page: the resolution of the tags 0 and 1 and its conversion through UTF-16,
// against the fake's model of the national-language calls.
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "core/memory.h"
#include "fake_platform/runtime_fixture.h"
#include "streams/convert_code_page.h"
#include "streams/stream_process_state.h"

namespace {

using ConvertCodePage = FakePlatformTest;

} // namespace

TEST_F(ConvertCodePage, ResolvesTagsAndTarget)
{
    struct Case {
        std::string bytes;
        uint16_t tag;
        uint16_t target;
        std::string result;
        uint16_t result_tag;
        const char* why;
    };
    const Case cases[] = {
        {"\xe9", 0, 437, "\x82", 437, "tag 0 is the default code page"},
        {"\x82", 1, 0, "\xe9", 1252, "tag 1 is the OEM code page, target 0 the default"},
        {"\xe9", 0, 0, "\xe9", 1252, "equal once resolved: a copy tagged with the resolved target"},
        {"\x82", 437, 1, "\x82", 437, "437 and the OEM code page are the same"},
        {"\x80", 1252, 65001, "\xe2\x82\xac", 65001, "the euro sign into UTF-8"},
        {"", 437, 1252, "", 0, "the empty text stays empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        stream_process_state.default_code_page = 1252;
        TextString source = make_text(c.bytes, c.tag);
        TextString result;
        convert_code_page(source, c.target, result);
        EXPECT_EQ(bytes_of(result), c.result);
        EXPECT_EQ(text_code_page(result), c.result_tag);
        // The result may share the source's storage, but never changes it.
        release_text(result);
        EXPECT_EQ(bytes_of(source), c.bytes);
        EXPECT_EQ(text_code_page(source), c.bytes.empty() ? 0 : c.tag);
        release_text(source);
        EXPECT_EQ(memory_blocks_in_use(), 0u);
    }
}

TEST_F(ConvertCodePage, AsksForEachCountFirstAndReleasesTheUtf16Text)
{
    stream_process_state.default_code_page = 1252;
    TextString source = make_text("\x82\x94", 437);
    TextString result;
    convert_code_page(source, 0, result);
    EXPECT_EQ(bytes_of(result), "\xe9\xf6");
    EXPECT_EQ(
        fake.calls(),
        (CallLog{"MultiByteToWideChar(437, 1, 2, 0)", "MultiByteToWideChar(437, 1, 2, 2)",
                 "WideCharToMultiByte(1252, 0, 2, 0)", "WideCharToMultiByte(1252, 0, 2, 2)"}));
    // Releasing the UTF-16 temporary again is releasing a block the manager no longer owns.
    ASSERT_EQ(fake.wide_buffers.size(), 1u);
    const WCHAR* wide = fake.wide_buffers[0];
    EXPECT_EQ(run_until_exit([wide] { release_memory(const_cast<WCHAR*>(wide)); }), 204u);
}

TEST_F(ConvertCodePage, Utf8SourceIsConvertedWithoutFlags)
{
    stream_process_state.default_code_page = 1252;
    TextString source = make_text("\xc3\xa9", 65001);
    TextString result;
    convert_code_page(source, 0, result);
    EXPECT_EQ(bytes_of(result), "\xe9");
    EXPECT_EQ(fake.calls("MultiByteToWideChar").front(), "MultiByteToWideChar(65001, 0, 2, 0)");
}

// A long text goes through UTF-16 a piece at a time, each cut between two characters and
// about 64 KiB long, so that the conversion needs one piece's UTF-16 buffer beside the result
// and its calls grow with the text's length alone. Which bytes are lead bytes is asked of the
// conversion once, in one call, except in UTF-8.
TEST_F(ConvertCodePage, LongTextIsConvertedInPiecesCutBetweenCharacters)
{
    struct Case {
        uint16_t source_page;
        uint16_t target_page;
        std::string head;     // the text's start, in ASCII, which no conversion changes
        std::string unit;     // repeated behind the head to make the text
        std::string expected; // what each unit becomes in the target
        const char* why;
        std::string later_unit = {}; // when set, the unit from the text's middle on
        std::string later_expected = {};
    };
    const std::string hiragana_a = "\x82\xa0";
    const Case cases[] = {
        {437, 1252, "a", "\x82", "\xe9", "a single-byte page is cut anywhere"},
        {65001, 1252, "a", "\xc3\xa9", "\xe9", "UTF-8 is never cut inside a sequence"},
        {65001, 1252, "a", "\xe2\x82\xac", "\x80", "nor inside a sequence of three"},
        {65001, 1252, "a", "\x80", "?", "continuation bytes alone are characters of their own"},
        {65001, 1252, "a", "\xc3", "?", "and so are leads without them"},
        {932, 65001, "a", hiragana_a + " ", "\xe3\x81\x82 ",
         "a double-byte page is cut after a byte that is no lead byte"},
        {932, 65001, "a", hiragana_a, "\xe3\x81\x82", "or after an even run of lead bytes"},
        {932, 65001, " a", hiragana_a, "\xe3\x81\x82", "counted from where the run starts"},
        {65001, 1252, "a", "\xc3\xa9", "\xe9",
         "a piece's UTF-16 buffer fits every later piece, though they take more units", "b", "b"},
    };
    constexpr size_t length = size_t{600} << 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(size_t{16} << 20);
        stream_process_state.default_code_page = c.target_page;
        std::string bytes = c.head;
        std::string expected = c.head;
        while (bytes.size() < length) {
            bool later = !c.later_unit.empty() && bytes.size() >= length / 2;
            bytes += later ? c.later_unit : c.unit;
            expected += later ? c.later_expected : c.expected;
        }
        TextString source = make_text(bytes, c.source_page);
        TextString result;
        size_t top_before = memory_state.top;
        size_t highest_top = top_before;
        fake.after_call = [&](const std::string&) {
            highest_top = std::max(highest_top, memory_state.top);
        };
        auto exit = run_until_exit([&] { convert_code_page(source, 0, result); });
        fake.after_call = nullptr;
        ASSERT_FALSE(exit.has_value()) << "ended with " << *exit;
        EXPECT_TRUE(bytes_of(result) == expected) << "the converted text differs";
        // The question about the lead bytes, when there is one, converts into a buffer of its
        // own first.
        auto pieces_from = fake.wide_buffers.begin() + (c.source_page == CP_UTF8 ? 0 : 1);
        std::set<const WCHAR*> buffers(pieces_from, fake.wide_buffers.end());
        EXPECT_EQ(fake.wide_buffers.end() - pieces_from, length / (64 << 10) + 1)
            << "pieces of 64 KiB";
        EXPECT_EQ(buffers.size(), 1u) << "through one buffer";
        // Beside the source: the result, grown in place, and one piece's UTF-16 buffer.
        EXPECT_LE(highest_top - top_before, expected.size() + 2 * ((64 << 10) + 4) + 256);
        std::string question =
            "MultiByteToWideChar(" + std::to_string(c.source_page) + ", 1, 384, 384)";
        EXPECT_EQ(std::ranges::count(fake.calls("MultiByteToWideChar"), question),
                  c.source_page == CP_UTF8 ? 0 : 1);
        release_text(result);
        release_text(source);
        EXPECT_EQ(memory_blocks_in_use(), 0u);
    }
}

// The calls a line of 64 KiB and 5 bytes costs: the question about the lead bytes, then for
// each piece the count and the conversion, and at a double-byte page the count of the 4 bytes
// behind the cut. At 932 the cut falls in front of the pair that 64 KiB would split.
TEST_F(ConvertCodePage, CallsOfALineOfOnePieceAndFiveBytes)
{
    struct Case {
        uint16_t source_page;
        std::string unit;
        CallLog calls;
        int32_t length; // of the result, in 1252, where a hiragana is '?'
    };
    const Case cases[] = {
        {437,
         "\x82",
         {"MultiByteToWideChar(437, 1, 384, 384)", "MultiByteToWideChar(437, 1, 65536, 0)",
          "MultiByteToWideChar(437, 1, 65536, 65540)", "MultiByteToWideChar(437, 1, 5, 0)",
          "MultiByteToWideChar(437, 1, 5, 65540)"},
         65541},
        {932,
         "\x82\xa0 ",
         {"MultiByteToWideChar(932, 1, 384, 384)", "MultiByteToWideChar(932, 1, 65539, 0)",
          "MultiByteToWideChar(932, 1, 65539, 65540)", "MultiByteToWideChar(932, 1, 4, 0)",
          "MultiByteToWideChar(932, 1, 6, 0)", "MultiByteToWideChar(932, 1, 6, 65540)"},
         43694},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.source_page));
        fake.reset();
        fake.set_memory_size(size_t{4} << 20);
        stream_process_state.default_code_page = 1252;
        std::string bytes;
        while (bytes.size() < 65541)
            bytes += c.unit;
        bytes.resize(65541);
        TextString source = make_text(bytes, c.source_page);
        TextString result;
        fake.clear_calls();
        convert_code_page(source, 0, result);
        EXPECT_EQ(fake.calls("MultiByteToWideChar"), c.calls);
        EXPECT_EQ(text_length(result), c.length);
        release_text(result);
        release_text(source);
    }
}

TEST_F(ConvertCodePage, LeadBytesOfAPageInOneCall)
{
    struct Case {
        uint16_t page;
        bool answered;
        std::string leads; // as ranges: first and last byte of each
        const char* why;
    };
    const Case cases[] = {
        {932, true, "\x81\x9f\xe0\xfc", "Shift-JIS has two ranges of lead bytes"},
        {437, true, "", "a single-byte page has none"},
        {1252, true, "", "nor has Windows-1252"},
        {65001, false, "", "UTF-8 refuses the question's flag; the cut never asks it"},
        {50220, false, "", "a page that refuses the question has none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.clear_calls();
        bool lead[256];
        std::fill(std::begin(lead), std::end(lead), true);
        EXPECT_EQ(find_lead_bytes(c.page, lead), c.answered);
        std::string found;
        for (int byte = 0; byte < 256; ++byte) {
            bool starts = lead[byte] && (byte == 0 || !lead[byte - 1]);
            bool ends = lead[byte] && (byte == 255 || !lead[byte + 1]);
            if (starts)
                found += static_cast<char>(byte);
            if (ends)
                found += static_cast<char>(byte);
        }
        EXPECT_EQ(found, c.leads);
        EXPECT_EQ(fake.calls("MultiByteToWideChar").size(), 1u);
    }
}

// A page whose lead bytes cannot be learnt is converted whole, which is never cut wrongly;
// the one here refuses its text as well, so the result is empty.
TEST_F(ConvertCodePage, PageWithoutAnAnswerIsConvertedWhole)
{
    fake.set_memory_size(size_t{4} << 20);
    stream_process_state.default_code_page = 1252;
    TextString source = make_text(std::string(200000, 'a'), 50220);
    TextString result;
    convert_code_page(source, 0, result);
    EXPECT_EQ(fake.calls("MultiByteToWideChar"),
              (CallLog{"MultiByteToWideChar(50220, 1, 384, 384)",
                       "MultiByteToWideChar(50220, 1, 200000, 0)"}));
    EXPECT_EQ(text_length(result), 0);
    release_text(source);
}
