// The writers on output_stream over the fake: buffer boundaries and when bytes reach the OS,
// field widths, the mode errors, and the rule that nothing happens once io_result is set.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fake_platform/runtime_fixture.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

namespace {

// Gives each test started streams and short names for the two pieces of thread state the writers
// share: the output stream and io_result. Several tests call fake.reset() and start_streams()
// again for every case, so that one case's buffered bytes and log do not reach the next.
class WriterTest : public FakePlatformTest {
  protected:
    void SetUp() override
    {
        FakePlatformTest::SetUp();
        start_streams();
    }

    // Both members are references, bound before SetUp runs. They follow the thread's state through
    // every later start_streams(), and assigning to io_result changes the very value the writers
    // check.
    TextStream& out = thread_streams().output_stream;
    uint16_t& io_result = thread_streams().io_result;
};

using Sizes = std::vector<DWORD>;
using PutBytes = WriterTest;
using WriteShortText = WriterTest;
using Writers = WriterTest;
using DrainBuffer = WriterTest;
using FinishOutputLine = WriterTest;

} // namespace

TEST_F(PutBytes, WideFieldFillsTheBufferTwiceBeforeTheLineEnd)
{
    // Width 600 gives 599 spaces and the digit. Two full buffers take 512 bytes and 88 stay
    // behind; the line end makes them 90, which the flush at the end of the line writes.
    write_integer(600, out, 0);
    EXPECT_EQ(fake.write_sizes(fake_stdout), (Sizes{256, 256}));
    finish_output_line(out);
    EXPECT_EQ(fake.write_sizes(fake_stdout), (Sizes{256, 256, 90}));
    EXPECT_EQ(fake.written_to(fake_stdout), std::string(599, ' ') + "0\r\n");
    EXPECT_EQ(io_result, 0);
}

TEST_F(PutBytes, LineEndSplitsAcrossAFullBuffer)
{
    // An empty text in a field of 255 leaves one byte free. The CR takes it, the LF finds the
    // buffer full and forces the write of 256, and then goes out alone.
    write_short_text(255, out, make_short_text(""));
    EXPECT_TRUE(fake.writes().empty());
    finish_output_line(out);
    ASSERT_EQ(fake.write_sizes(fake_stdout), (Sizes{256, 1}));
    EXPECT_EQ(fake.writes()[0].bytes.back(), '\r');
    EXPECT_EQ(fake.writes()[1].bytes, "\n");
}

TEST_F(PutBytes, FullBufferWaitsUntilMoreMustGoIn)
{
    struct Case {
        void (*next)(TextStream&);
        Sizes sizes;
        // Bytes still in the buffer after the step, read from buffer_position.
        int32_t waiting;
        const char* why;
    };
    const Case cases[] = {
        {[](TextStream&) {}, {}, 256, "a buffer that becomes exactly full is not written"},
        {[](TextStream& s) { write_short_text(0, s, make_short_text("x")); },
         {256},
         1,
         "one more byte writes the full buffer first"},
        {finish_output_line, {256, 2}, 0, "a line end writes the full buffer, then itself"},
        {flush_stream, {256}, 0, "a flush writes it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        // 255 spaces and the digit 7 make exactly 256 bytes, the size of the buffer.
        write_integer(256, out, 7);
        c.next(out);
        EXPECT_EQ(fake.write_sizes(fake_stdout), c.sizes);
        EXPECT_EQ(out.buffer_position, c.waiting);
    }
}

TEST_F(WriteShortText, FieldWidth)
{
    struct Case {
        void (*write)(TextStream&, int32_t width);
        int32_t width;
        std::string expected;
        const char* why;
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in Case.
    // INT32_MIN takes 11 characters with its sign: a field of 14 adds three spaces, one of 5 adds
    // none.
    auto most_negative = [](TextStream& s, int32_t w) { write_integer(w, s, INT32_MIN); };
    auto largest_unsigned = [](TextStream& s, int32_t w) { write_unsigned(w, s, 4294967295u); };
    const Case cases[] = {
        {most_negative, 0, "-2147483648", "the longest signed number"},
        {most_negative, 14, "   -2147483648", "right-aligned in a wider field"},
        {most_negative, 5, "-2147483648", "a narrow field does not cut the text"},
        {most_negative, -1, "-2147483648", "a negative width adds nothing"},
        {largest_unsigned, 0, "4294967295", "the largest unsigned number"},
        {[](TextStream& s, int32_t w) { write_unsigned(w, s, 0); }, 0, "0", "unsigned zero"},
        {[](TextStream& s, int32_t w) { write_integer(w, s, 0); }, 1, "0",
         "a field just wide enough"},
        {[](TextStream& s, int32_t w) { write_short_text(w, s, make_short_text("")); }, 3, "   ",
         "the empty text in a field of three"},
        {[](TextStream& s, int32_t w) { write_short_text(w, s, make_short_text("")); }, 0, "",
         "the empty text alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        c.write(out, c.width);
        // Short texts stay in the buffer, so nothing would have reached the handle without this.
        flush_stream(out);
        EXPECT_EQ(fake.written_to(fake_stdout), c.expected);
    }
}

TEST_F(Writers, WrongModeStoresTheCodeAndLeavesTheStreamAlone)
{
    struct Case {
        int32_t mode;
        uint16_t code;
    };
    // Only mode_input gets 105, for a stream that is open but not for writing. Any other value
    // than mode_output is 103, including 0 and a number that is no mode at all.
    const Case modes[] = {{mode_input, 105},  {mode_closed, 103}, {mode_inout, 103},
                          {mode_append, 103}, {0, 103},           {mode_output + 7, 103}};
    struct Operation {
        void (*run)(TextStream&);
        const char* name;
    };
    const Operation operations[] = {
        {[](TextStream& s) { write_integer(0, s, 1); }, "write_integer"},
        {[](TextStream& s) { write_unsigned(0, s, 1); }, "write_unsigned"},
        {[](TextStream& s) { write_short_text(3, s, make_short_text("a")); }, "write_short_text"},
        {finish_output_line, "finish_output_line"},
        {flush_stream, "flush_stream"},
    };
    for (const Case& m : modes) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(op.name) + " in mode " + std::to_string(m.mode));
            // A code left by the previous operation would make the next one return early, and its
            // own code would never be seen.
            io_result = 0;
            // Each operation gets a fresh copy, so the altered mode and position do not carry over
            // to out or to the next operation.
            TextStream stream = out;
            stream.mode = m.mode;
            // Two bytes are pretended to be waiting, so a flush that ignored the mode would have
            // something to write, and a writer that ignored it would move the position.
            stream.buffer_position = 2;
            op.run(stream);
            EXPECT_EQ(io_result, m.code);
            EXPECT_EQ(stream.buffer_position, 2);
        }
    }
    EXPECT_TRUE(fake.writes().empty());
}

// init_stream leaves the mode at mode_closed, so a record that was never attached is refused with
// 103 like a closed one.
TEST_F(Writers, FreshRecordIsNotOpen)
{
    TextStream stream{};
    init_stream(stream);
    write_integer(0, stream, 1);
    EXPECT_EQ(io_result, 103);
}

TEST_F(Writers, NothingHappensWhileIoResultIsSet)
{
    // Written while io_result is still 0, so the flush further down has two bytes it could send.
    write_short_text(0, out, make_short_text("ab"));
    io_result = 7;
    // A field of 600 would fill the buffer and force writes if the code were not checked first.
    write_integer(600, out, 1);
    write_unsigned(0, out, 1);
    write_short_text(0, out, make_short_text("c"));
    finish_output_line(out);
    flush_stream(out);
    EXPECT_EQ(out.buffer_position, 2);
    EXPECT_EQ(io_result, 7);
    EXPECT_TRUE(fake.writes().empty());
}

// A write counts as failed when it takes fewer bytes than offered, even if the call itself
// succeeds. Either way the code is 101 and the buffer is emptied, so the stream can go on once
// io_result is cleared.
TEST_F(DrainBuffer, IncompleteWriteStores101AndDropsTheBytes)
{
    struct Case {
        WriteStep step;
        const char* why;
    };
    const Case cases[] = {
        {write_takes(2), "the handle takes 2 of 3 bytes"},
        {write_takes(0), "the handle takes nothing"},
        {write_fails(232), "a failed write is 101, whatever the OS error"},
        {write_fails(112), "a full disk too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.script_write_file(c.step);
        // The digit and CR LF make the 3 bytes that the log shows.
        write_integer(0, out, 0);
        finish_output_line(out);
        EXPECT_EQ(io_result, 101);
        EXPECT_EQ(out.buffer_position, 0);
        // The dropped bytes are not offered again.
        io_result = 0;
        // With io_result cleared the flush really runs, but the position is 0 and the log keeps
        // its single WriteFile.
        flush_stream(out);
        EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stdout, 3)"}));
    }
}

TEST_F(FinishOutputLine, FlushHookRunsEvenAfterAFailedWriteInsideTheLine)
{
    // The first buffer fails while the line end goes in; the line end is still written.
    fake.script_write_file(write_fails(232));
    // The CR becomes byte 256 and the LF triggers the write that fails.
    write_short_text(255, out, make_short_text(""));
    finish_output_line(out);
    EXPECT_EQ(io_result, 101);
    // The second write happens with io_result already at 101: finish_output_line checks the code
    // on entry, not again before its flush. A separate flush_stream call would have done nothing
    // here.
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stdout, 256)", "WriteFile(stdout, 1)"}));
}
