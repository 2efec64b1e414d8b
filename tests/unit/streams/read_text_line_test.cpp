// read_text_line over scripted fills: where the line stops, lines at and around the chunk
// size, long lines, and when the line keeps its bytes or is converted into the target.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/memory.h"
#include "fake_platform/runtime_fixture.h"
#include "streams/convert_code_page.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"

using namespace std::literals;

namespace {

class ReadTextLine : public FakePlatformTest {
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        start_streams();
    }

    TextStream& in = thread_streams().input_stream;
};

struct Case {
    std::vector<ReadStep> input;
    std::string line;
    std::string rest;
    uint16_t code;
    const char* why;
};

const std::string a_300 = std::string(300, 'a');
const std::string b_255 = std::string(255, 'b');
const std::string d_510 = std::string(510, 'd');

const Case cases[] = {
    {{{"hello\r\nnext"}}, "hello", "\r\nnext", 0, "the line end is not consumed"},
    {{{"abc\rdef"}}, "abc", "\rdef", 0, "a CR ends the line"},
    {{{"abc\ndef"}}, "abc", "\ndef", 0, "an LF ends the line"},
    {{{"\r\n"}}, "", "\r\n", 0, "an empty line"},
    {{{"ab\x1a"
       "cd\r\n"}},
     "ab",
     "\x1a"
     "cd\r\n",
     0,
     "the marker ends the line and stays"},
    {{{"\t\0\x01\x7f\xff x\r\n"s}},
     "\t\0\x01\x7f\xff x"s,
     "\r\n",
     0,
     "control bytes other than CR, LF and 26 stay in the line"},
    {{{"hel"}, {"lo\r\n"}}, "hello", "\r\n", 0, "a line across two fills"},
    {{{"abc"}}, "abc", "", 0, "the end of the data ends the line"},
    {{{"abc"}, read_fails(112)}, "abc", "", 101, "a failed refill keeps what was read"},
    {{{a_300 + "\r\n"}}, a_300, "\r\n", 0, "300 bytes: chunks of 255 and 45"},
    {{{b_255 + "\r\n"}}, b_255, "\r\n", 0, "exactly 255 bytes: the second chunk is empty"},
    {{{b_255}}, b_255, "", 0, "exactly 255 bytes and the end of the data"},
    {{{d_510 + "\n"}}, d_510, "\n", 0, "two full chunks"},
};

} // namespace

TEST_F(ReadTextLine, LineAndWhatStaysInTheStream)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.script_read_file(c.input);
        TextString line;
        read_text_line(in, line, in.code_page);
        EXPECT_EQ(bytes_of(line), c.line);
        EXPECT_EQ(line.storage == nullptr, c.line.empty()) << "an empty line holds no storage";
        EXPECT_EQ(thread_streams().io_result, c.code);
        thread_streams().io_result = 0;
        EXPECT_EQ(rest_of_input(in), c.rest);
        release_text(line);
    }
}

// The scan passes over several bytes at a time; a stop must be found wherever it falls in such
// a step, also right behind control bytes that are no stop, and 26 only while the marker is on.
TEST_F(ReadTextLine, FindsTheStopAtEveryOffset)
{
    for (char stop : {'\r', '\n', '\x1a'}) {
        for (size_t offset = 0; offset < 12; ++offset) {
            std::string line;
            for (size_t i = 0; i < offset; ++i)
                line += i % 3 == 0 ? '\t' : static_cast<char>('a' + i);
            SCOPED_TRACE("stop " + std::to_string(stop) + " after " + std::to_string(offset));
            fake.reset();
            start_streams();
            fake.script_read_file({{line + stop + "xyz\r\n"}});
            TextString read;
            read_text_line(in, read, in.code_page);
            EXPECT_EQ(bytes_of(read), line);
            release_text(read);
        }
    }
}

TEST_F(ReadTextLine, LongLineIsReadWholeAndGrowsInPlace)
{
    // The region holds the line twice over, but not the copies a line that moves on every
    // growth would leave behind.
    std::string long_line;
    for (size_t i = 0; i < (size_t{1} << 20); ++i)
        long_line += static_cast<char>('a' + i % 26);
    fake.set_memory_size(size_t{2} << 20);
    fake.script_read_file({{long_line + "\r\nnext"}});
    TextString line;
    auto exit = run_until_exit([&] { read_text_line(in, line, in.code_page); });
    ASSERT_FALSE(exit.has_value()) << "ended with " << *exit;
    std::string read = bytes_of(line);
    ASSERT_EQ(read.size(), long_line.size());
    auto mismatch = std::mismatch(read.begin(), read.end(), long_line.begin());
    EXPECT_TRUE(mismatch.first == read.end())
        << "first difference at byte " << mismatch.first - read.begin();
    EXPECT_EQ(rest_of_input(in), "\r\nnext");
}

// The line grows in place by exactly what each chunk needs, so one that fills the whole
// reservation is read; converted, it needs itself, its result and one piece's UTF-16 form.
TEST_F(ReadTextLine, LineCanFillTheReservation)
{
    struct Case {
        bool converted;
        size_t spare; // bytes of the reservation the line leaves
        bool fits;
        const char* why;
    };
    // The block and the string each put a header of 16 bytes in front; a pass makes room 255
    // bytes ahead.
    constexpr size_t headers = 2 * memory_block_overhead + 255;
    const Case cases[] = {
        {false, headers, true, "a line up to the last byte"},
        {false, 0, false, "a line as long as the room left runs out"},
        {true, 0, true, "converted: half the reservation, less a piece"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.set_memory_size(size_t{4} << 20);
        start_streams();
        move_memory_to_reservation();
        size_t room = memory_state.reserved - memory_kept_for_errors;
        size_t length = c.converted ? room / 2 - (size_t{600} << 10) : room - c.spare;
        in.code_page = c.converted ? 437 : 1252;
        fake.script_read_file({{std::string(length, 'x') + "\r\n"}});
        TextString line;
        auto exit = run_until_exit([&] { read_text_line(in, line, 1252); });
        EXPECT_EQ(!exit.has_value(), c.fits) << "ended with " << exit.value_or(0);
        if (c.fits) {
            EXPECT_EQ(static_cast<size_t>(text_length(line)), length);
        }
    }
}

TEST_F(ReadTextLine, KeepsOrConvertsIntoTheTargetCodePage)
{
    struct Case {
        UINT console_code_page;
        UINT ansi_code_page;
        uint16_t target;
        std::string input;
        std::string line;
        uint16_t tag;
        bool converted;
        const char* why;
    };
    const Case cases[] = {
        {1252, 1252, 0, "caf\xe9", "caf\xe9", 1252, false,
         "the same code page: the bytes are copied and tagged with the default"},
        {437, 1252, 0, "\x82t\x94", "\xe9t\xf6", 1252, true, "OEM 437 re-encoded into 1252"},
        {437, 1252, 0, "\xb0", "?", 1252, true, "a character 1252 lacks becomes '?'"},
        {65001, 1252, 0, "caf\xc3\xa9", "caf\xe9", 1252, true, "UTF-8 into 1252"},
        {65001, 1252, 0, "\xff", "?", 1252, true, "invalid UTF-8 becomes U+FFFD, then '?'"},
        {437, 65001, 0, "\x82", "\xc3\xa9", 65001, true, "into a UTF-8 default"},
        {0, 1252, 0, "caf\x82", "caf\x82", 0, false, "stream code page 0 keeps its bytes"},
        {1252, 437, 1252, "caf\xe9", "caf\xe9", 1252, false,
         "the stream's code page is the target: kept as read"},
        {437, 1252, 1, "\x82", "\x82", 437, false, "target 1 resolves to the OEM code page"},
        {1234, 1252, 0, "abc", "", 0, true, "a conversion that yields nothing leaves it empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.console_input_code_page = c.console_code_page;
        fake.acp = c.ansi_code_page;
        start_streams();
        fake.script_read_file({{c.input + "\r\n"}});
        TextString line;
        read_text_line(thread_streams().input_stream, line, c.target);
        EXPECT_EQ(bytes_of(line), c.line);
        EXPECT_EQ(text_code_page(line), c.tag);
        EXPECT_EQ(thread_streams().io_result, 0);
        EXPECT_EQ(!fake.calls("MultiByteToWideChar").empty(), c.converted);
        release_text(line);
    }
}
