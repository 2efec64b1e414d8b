// finish_input_line over scripted fills: which bytes make one line end, also when it is split
// between two fills, and where the end-of-file marker stops it.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fake_platform/runtime_fixture.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"

namespace {

using FinishInputLine = FakePlatformTest;

// Each element of `input` answers one ReadFile call, so where the text is split decides what lies
// on either side of a refill. `rest` is what must still be readable after the call, and `code` is
// the io_result it leaves.
struct Case {
    std::vector<ReadStep> input;
    std::string rest;
    uint16_t code;
    const char* why;
};

// A CR as the last byte of a fill forces a refill before the line end is settled. With "abc\r"
// then "\nnext" the LF belongs to the same line end and "next" remains; with "abc\r" then "next"
// the CR stands alone and no byte of the new fill is lost.
const Case cases[] = {
    {{{"abc\r\nnext"}}, "next", 0, "CR LF"},
    {{{"abc\nnext"}}, "next", 0, "LF"},
    {{{"abc\rnext"}}, "next", 0, "a lone CR is a full line end"},
    {{{"abc\r"}, {"\nnext"}}, "next", 0, "CR at the end of one fill, LF at the start of the next"},
    {{{"abc\r"}, {"next"}}, "next", 0, "CR at the end of a fill, no LF behind it"},
    {{{"abc"}, {"\r\nnext"}}, "next", 0, "the line end in the next fill"},
    {{{"abc\n\rnext"}}, "\rnext", 0, "LF CR is a line end and then an empty line"},
    {{{"a\r\r\nb"}}, "\r\nb", 0, "CR CR LF: the first CR alone"},
    {{{"\r\nx"}}, "x", 0, "an empty line"},
    {{{"abc\r\x1a\n"}}, "\x1a\n", 0, "a CR followed by the marker is consumed alone"},
    {{{"abc\x1a\r\n"}}, "\x1a\r\n", 0, "the marker stops it"},
    {{{"\x1a"
       "abc\r\n"}},
     "\x1a"
     "abc\r\n",
     0,
     "the marker first: nothing is consumed"},
    {{{"abc"}}, "", 0, "the end of the data"},
    {{{""}}, "", 0, "no data at all"},
    {{{"abc"}, read_fails(112)}, "", 101, "a failed refill ends it and its code stays"},
    {{{"abc\r"}, read_fails(109)}, "", 0, "a broken pipe behind a CR"},
};

} // namespace

TEST_F(FinishInputLine, ConsumesTheRestOfTheLineAndOneLineEnd)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.script_read_file(c.input);
        TextStream& in = thread_streams().input_stream;
        finish_input_line(in);
        EXPECT_EQ(thread_streams().io_result, c.code);
        // The code is checked first and then cleared, so that the 101 of the failed-refill row
        // does not carry over into reading the rest.
        thread_streams().io_result = 0;
        EXPECT_EQ(rest_of_input(in), c.rest);
    }
}
