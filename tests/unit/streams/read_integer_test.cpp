// read_integer over scripted fills: blank skipping across lines and fills, the token limit,
// the end-of-file marker, and how a failed refill and a rejected token meet.
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fake_platform/runtime_fixture.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"

namespace {

using ReadInteger = FakePlatformTest;

// One run of read_integer: the scripted reads, then the number, the io_result and the unread bytes
// expected after it. A step longer than the 256-byte buffer is handed out over several reads; a
// failing step stands for a ReadFile call that reports that OS error.
struct Case {
    std::vector<ReadStep> input;
    int32_t number;
    // What io_result must hold, which need not be the OS error: a refill failing with 112 behind a
    // token gives 101, 109 gives 0, and 6 comes through as 6.
    uint16_t code;
    std::string rest;
    const char* why;
};

// The token limit takes 255 of the 300 ones, which leaves 45 ones and the line end unread.
const std::string ones_300 = std::string(300, '1') + "\r\n";
// 254 zeros and the 1 fill the limit of 255 bytes, so the number is 1 and not 12, and the 2 stays
// in the stream.
const std::string zeros_254_then_12 = std::string(254, '0') + "12\r\n";

const Case cases[] = {
    {{{"12\r\nhello"}}, 12, 0, "\r\nhello", "the token stops in front of the line end"},
    {{{""}}, 0, 0, "", "empty input is no failure"},
    {{{"\r\n\r\n  \t \r\n"}}, 0, 0, "", "nothing but blanks and line ends"},
    {{{"\r\n"}, {"42 x\r\n"}}, 42, 0, " x\r\n", "blank skipping crosses lines and fills"},
    {{{"  "}, {"  "}, {"\t7"}}, 7, 0, "", "a fill may hold nothing but blanks"},
    {{{"12"}, {"34\r\n"}}, 1234, 0, "\r\n", "a token may span two fills"},
    {{{"  -2147483648  tail\r\nline"}}, INT_MIN, 0, "  tail\r\nline", "the rest of the line stays"},
    {{{"\x01\x1f"
       "5"}},
     5,
     0,
     "",
     "control bytes are blanks"},
    {{{"12\x01"
       "3"}},
     12,
     0,
     "\x01"
     "3",
     "a control byte ends the token"},
    {{{"\x7f"
       "5"}},
     0,
     106,
     "",
     "127 is a token byte"},
    {{{"\x1a"
       "12"}},
     0,
     0,
     "\x1a"
     "12",
     "the marker first: no number, and it stays unread"},
    {{{"  \r\n\x1a"
       "12"}},
     0,
     0,
     "\x1a"
     "12",
     "the marker after blanks"},
    {{{"12\x1a"}}, 12, 0, "\x1a", "the marker ends the token"},
    {{{"12abc def"}}, 0, 106, " def", "a rejected token is consumed, the rest of the line not"},
    {{{ones_300}}, 0, 106, std::string(45, '1') + "\r\n", "255 ones overflow; the rest stays"},
    {{{zeros_254_then_12}}, 1, 0, "2\r\n", "the token is cut at 255 bytes"},
    {{{"12"}, read_fails(112)}, 12, 101, "", "a failed refill behind the token reaches the check"},
    {{{"1x"}, read_fails(112)}, 0, 106, "", "a rejected token replaces the refill's code"},
    {{read_fails(109)}, 0, 0, "", "a broken pipe is the end of the input"},
    {{read_fails(6)}, 0, 6, "", "an invalid handle"},
};

} // namespace

TEST_F(ReadInteger, NumberCodeAndWhatStaysInTheStream)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.script_read_file(c.input);
        TextStream& in = thread_streams().input_stream;
        // No case expects 99, so a case that expects 0 also proves that read_integer stores a
        // number when it finds none or rejects the token.
        int32_t number = 99;
        read_integer(in, number);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(thread_streams().io_result, c.code);
        thread_streams().io_result = 0;
        EXPECT_EQ(rest_of_input(in), c.rest);
    }
}

TEST_F(ReadInteger, FillsOnlyWhenTheBufferIsUsedUp)
{
    // One fill per 256 bytes: the blank skipping runs the fill hook as the buffer empties.
    start_streams();
    // 601 bytes arrive as 256, 256 and 89. The 9 is the last of them, so the reader must ask a
    // fourth time to learn that the token does not go on.
    fake.script_read_file({{std::string(600, ' ') + "9"}});
    int32_t number = 0;
    read_integer(thread_streams().input_stream, number);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(fake.calls("ReadFile"), (CallLog{"ReadFile(stdin, 256)", "ReadFile(stdin, 256)",
                                               "ReadFile(stdin, 256)", "ReadFile(stdin, 256)"}));
}
