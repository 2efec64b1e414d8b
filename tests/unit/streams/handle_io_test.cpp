// The handle wrappers over the fake: the console rule for short writes, reads that end or
// fail, and the one table from OS errors to io_result codes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fake_platform/runtime_fixture.h"
#include "streams/handle_io.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"
#include "streams/stream_hooks.h"
#include "streams/writers.h"

namespace {

using WriteToHandle = FakePlatformTest;
using ReadFromHandle = FakePlatformTest;
using FillBuffer = FakePlatformTest;

// Returns a reference to the calling thread's own field, so each use sees the current value and
// not a copy taken earlier.
uint16_t& io_result() { return thread_streams().io_result; }

} // namespace

TEST_F(WriteToHandle, ShortWriteCountsAsCompleteOnlyOnAUnicodeConsole)
{
    struct Case {
        bool console;
        UINT output_code_page;
        uint16_t code;
        const char* why;
    };
    // A short count is accepted when both conditions hold: the handle is a console and its output
    // code page is one of the six Unicode ones. If either is missing, the missing bytes count as a
    // failed write and 101 is stored.
    const Case cases[] = {
        {true, 65001, 0, "a UTF-8 console counts characters, not bytes"},
        {true, 65000, 0, "UTF-7"},
        {true, 1200, 0, "UTF-16LE"},
        {true, 1201, 0, "UTF-16BE"},
        {true, 12000, 0, "UTF-32LE"},
        {true, 12001, 0, "UTF-32BE"},
        {true, 437, 101, "a console in another code page"},
        {true, 1252, 101, "a console in the ANSI code page"},
        {false, 65001, 101, "a file or a pipe, whatever the console's code page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        if (c.console)
            fake.consoles.insert(fake_stdout);
        fake.console_output_code_page = c.output_code_page;
        // The text written below is three bytes but two characters in UTF-8, so a count of 2 is
        // what a console that counts characters would report for a complete write.
        fake.script_write_file(write_takes(2));
        TextStream& out = thread_streams().output_stream;
        write_short_text(0, out, make_short_text("\xc3\xa9!"));
        flush_stream(out);
        EXPECT_EQ(io_result(), c.code);
        // The buffer is emptied whether the write counted as complete or not, so a later flush
        // does not offer the same bytes again.
        EXPECT_EQ(out.buffer_position, 0);
    }
}

TEST_F(WriteToHandle, AsksForTheConsoleOnlyAfterAShortCount)
{
    fake.consoles.insert(fake_stdout);
    EXPECT_EQ(write_to_handle(fake_stdout, "abc", 3).count, 3u);
    // The full count of 3 settles the matter, so the log must hold no question about the handle's
    // mode or the console's code page.
    EXPECT_EQ(fake.calls(), (CallLog{"WriteFile(stdout, 3)"}));
}

TEST_F(WriteToHandle, FailedWriteIsNoShortCount)
{
    // The console rule covers a short count, not a failure. The transfer only reports the
    // error; io_result is the hook's to decide.
    fake.consoles.insert(fake_stdout);
    // These are the settings under which a short count would be accepted, so the failure reported
    // below cannot be put down to the wrong kind of handle.
    fake.console_output_code_page = 65001;
    fake.script_write_file(write_fails(32));
    HandleTransfer written = write_to_handle(fake_stdout, "abc", 3);
    EXPECT_EQ(written.count, 0u);
    EXPECT_TRUE(written.failed);
    EXPECT_EQ(written.os_error, 32u);
    EXPECT_EQ(io_result(), 0);
    // The error number is fetched directly after the failed write, before another call could
    // replace it, and the console is not asked about.
    EXPECT_EQ(fake.calls(), (CallLog{"WriteFile(stdout, 3)", "GetLastError()"}));
}

TEST_F(ReadFromHandle, FailureStoresTheMappedCodeExceptForABrokenPipe)
{
    struct Case {
        DWORD os_error;
        uint16_t code;
        const char* why;
    };
    // Only the end of the data asks whether the handle is a console.
    const Case cases[] = {
        {109, 0, "a broken pipe is the end of the data"},
        {112, 101, "disk full"},
        {32, 5, "sharing violation"},
        {21, 152, "device not ready"},
        {6, 6, "an invalid handle is stored unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        start_streams();
        fake.script_read_file({read_fails(c.os_error)});
        TextStream& in = thread_streams().input_stream;
        // Position and end are equal, as in a buffer that has been read to its end. They are not
        // zero, so the checks below can tell that a failed fill resets both and leaves no old
        // bytes to be read.
        in.buffer_end = 5;
        in.buffer_position = 5;
        fill_buffer(in);
        EXPECT_EQ(in.buffer_end, 0);
        EXPECT_EQ(in.buffer_position, 0);
        EXPECT_EQ(io_result(), c.code);
        CallLog expected = {"ReadFile(stdin, 256)", "GetLastError()"};
        // Error 109 is treated as the end of the data, and that end brings the additional console
        // question after GetLastError. The other errors stop at the two calls above.
        if (c.os_error == 109)
            expected.push_back("GetConsoleMode(stdin)");
        EXPECT_EQ(fake.calls(), expected);
    }
}

// The readers of the main sequence look past the end of the data up to five times. A file or
// a pipe is read each time; a console, which would wait for the user again, only until it has
// given its end once.
TEST_F(FillBuffer, AConsoleThatGaveItsEndIsNotReadAgain)
{
    struct Case {
        bool console;
        std::vector<ReadStep> input;
        size_t reads_after_end;
        std::string line;
        const char* why;
    };
    // In the third row the first fill serves read_integer and the first finish_input_line, so the
    // three later reads come from read_text_line and the second finish_input_line. The console
    // rows stay at one read because the first empty read is remembered for the stream.
    const Case cases[] = {
        {false, {}, 5, "", "a file is read each time a reader looks past its end"},
        {true, {}, 1, "", "a console that has given its end is not read again"},
        {false, {{"12\r\n"}}, 3, "", "behind the number's line a file is read three times more"},
        {true, {{"12\r\n"}}, 1, "", "and a console once"},
        {true, {{"12\r\nab"}}, 1, "ab", "the end inside the text line"},
        {true,
         {{"12\r\n"}, {""}, {"typed later\r\n"}},
         1,
         "",
         "the end is final: what the user types after it is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        if (c.console)
            fake.consoles.insert(fake_stdin);
        start_streams();
        fake.script_read_file(c.input);
        TextStream& in = thread_streams().input_stream;
        // The variable can stay uninitialised because read_integer clears its destination before
        // it looks at the stream.
        int32_t number;
        read_integer(in, number);
        finish_input_line(in);
        TextString line;
        read_text_line(in, line, in.code_page);
        finish_input_line(in);
        EXPECT_EQ(bytes_of(line), c.line);
        release_text(line);
        // A script that is not empty has one step with data before its end, and that read is taken
        // off the total. In the third row four ReadFile calls less one give 3; in the last row two
        // calls less one give 1, and the third step is never fetched.
        size_t reads_with_data = c.input.empty() ? 0 : 1;
        EXPECT_EQ(fake.calls("ReadFile").size() - reads_with_data, c.reads_after_end);
        EXPECT_EQ(fake.calls("GetConsoleMode").size(), 1u) << "asked once, at the first end";
        EXPECT_EQ(io_result(), 0);
    }
}

TEST_F(ReadFromHandle, ReturnsTheCountAndLeavesIoResultAlone)
{
    fake.script_read_file({{"hello"}});
    char buffer[256];
    HandleTransfer first = read_from_handle(fake_stdin, buffer, 256);
    EXPECT_EQ(first.count, 5u);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    HandleTransfer second = read_from_handle(fake_stdin, buffer, 256);
    // A count of 0 is also what a failed transfer gives, so callers must look at `failed` to tell
    // the end of the data from an error.
    EXPECT_EQ(second.count, 0u);
    EXPECT_FALSE(second.failed) << "the end of the data is no failure";
    EXPECT_EQ(io_result(), 0);
    EXPECT_TRUE(fake.calls("GetLastError").empty());
}

TEST(MapOsError, CodeStoredForEachOsError)
{
    struct Case {
        DWORD os_error;
        uint16_t code;
        const char* why;
    };
    // From 19 to 31 the code is the error number plus 131: 19 gives 150, 21 gives 152 and 31 gives
    // 162. A few numbers have codes of their own, and the others are cut to 16 bits. The special
    // cases are matched before the cut, so 0x10000 + 112 ends as 112 and not as the 101 for disk
    // full.
    const Case cases[] = {
        {18, 18, "just below the range of medium errors"},
        {19, 150, "write-protected medium: the start of the range"},
        {21, 152, "device not ready"},
        {31, 162, "general failure: the end of the range"},
        {32, 5, "sharing violation"},
        {33, 33, "just above the range and the sharing violation"},
        {112, 101, "disk full"},
        {145, 5, "directory not empty"},
        {183, 5, "file already exists"},
        {206, 3, "file name too long"},
        {2, 2, "any other number is stored itself"},
        {109, 109, "the map itself knows no broken pipe"},
        {232, 232, "pipe being closed"},
        {0x12345, 0x2345, "only the low 16 bits are stored"},
        {0x10000 + 112, 112, "the special cases look at the whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.os_error) + ": " + c.why);
        // Starting from 0 makes sure that the code compared below was stored by this row's call
        // and is not left from the row before.
        thread_streams().io_result = 0;
        map_os_error(c.os_error);
        EXPECT_EQ(thread_streams().io_result, c.code);
    }
    // This suite does not use the FakePlatformTest fixture, so the 112 from the last row would
    // otherwise stay in the thread's state for whatever runs next.
    thread_streams().io_result = 0;
}
