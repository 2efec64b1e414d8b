// Attaching the five standard streams over the handles the fake's GetStdHandle gives, and the
// records init_stream and attach_stream leave.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "fake_platform/runtime_fixture.h"
#include "streams/standard_streams.h"
#include "streams/stream_hooks.h"
#include "streams/stream_process_state.h"
#include "streams/stream_settings.h"

namespace {

using AttachStandardStreams = FakePlatformTest;
using InitStream = FakePlatformTest;

// Takes the array by reference, so its length is part of the type and std::begin and std::end
// cover all of it. The element type is free, which lets the same helper check byte arrays and the
// UTF-16 name.
template <typename T> bool all_zero(const T& bytes)
{
    return std::all_of(std::begin(bytes), std::end(bytes), [](auto b) { return b == 0; });
}

} // namespace

// The numbers -10, -11 and -12 are STD_INPUT_HANDLE, STD_OUTPUT_HANDLE and STD_ERROR_HANDLE. Five
// streams are attached but three questions asked, since the report streams reuse the output and
// error handles.
TEST_F(AttachStandardStreams, AsksForEachHandleOnceInOrder)
{
    attach_standard_streams();
    EXPECT_EQ(fake.calls("GetStdHandle"),
              (CallLog{"GetStdHandle(-10)", "GetStdHandle(-11)", "GetStdHandle(-12)"}));
    EXPECT_EQ(stream_process_state.standard_input_handle, fake_stdin);
    EXPECT_EQ(stream_process_state.standard_output_handle, fake_stdout);
    EXPECT_EQ(stream_process_state.standard_error_handle, fake_stderr);
    // Emptying the log leaves in it just what the second attach asks.
    fake.clear_calls();
    attach_standard_streams();
    EXPECT_TRUE(fake.calls("GetStdHandle").empty()) << "a stored handle is not asked for again";
}

TEST_F(AttachStandardStreams, FiveStreams)
{
    // Two different pages, set before the attach, show which one each stream takes: 850 may appear
    // on the input stream alone and 65001 on the four that write.
    fake.console_input_code_page = 850;
    fake.console_output_code_page = 65001;
    attach_standard_streams();
    StreamThreadState& state = thread_streams();
    struct Case {
        // A reference to the thread's own record, not a copy, so that the check of buffer against
        // inner_buffer below compares addresses within one record.
        const TextStream& stream;
        HANDLE handle;
        int32_t mode;
        // An output stream carries drain_buffer twice: as the transfer hook for a buffer that is
        // full, and as the flush hook for a flush or a line end. The input stream has no flush
        // hook.
        StreamHook transfer;
        StreamHook flush;
        uint16_t code_page;
        const char* name;
    };
    const Case cases[] = {
        {state.input_stream, fake_stdin, mode_input, fill_buffer, nullptr, 850, "input_stream"},
        {state.output_stream, fake_stdout, mode_output, drain_buffer, drain_buffer, 65001,
         "output_stream"},
        {state.error_output_stream, fake_stderr, mode_output, drain_buffer, drain_buffer, 65001,
         "error_output_stream"},
        {state.report_stream, fake_stdout, mode_output, drain_buffer, drain_buffer, 65001,
         "report_stream"},
        {state.report_error_stream, fake_stderr, mode_output, drain_buffer, drain_buffer, 65001,
         "report_error_stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stream.handle, c.handle);
        EXPECT_EQ(c.stream.mode, c.mode);
        EXPECT_EQ(c.stream.transfer_hook, c.transfer);
        EXPECT_EQ(c.stream.flush_hook, c.flush);
        EXPECT_EQ(c.stream.code_page, c.code_page);
        EXPECT_EQ(c.stream.buffer_size, 256);
        EXPECT_EQ(c.stream.buffer_position, 0);
        EXPECT_EQ(c.stream.buffer_end, 0);
        EXPECT_EQ(c.stream.buffer, c.stream.inner_buffer);
        // Nothing opens a stream by name or closes one.
        EXPECT_EQ(c.stream.open_hook, nullptr);
        EXPECT_EQ(c.stream.close_hook, nullptr);
        EXPECT_EQ(c.stream.private_word, 0u);
        EXPECT_TRUE(all_zero(c.stream.openers_data));
        EXPECT_TRUE(all_zero(c.stream.name));
        // An assertion that stops the test, because the two bytes compared next count as the line
        // end only when the length is 2.
        ASSERT_EQ(c.stream.line_end.length, 2);
        EXPECT_EQ(c.stream.line_end.bytes[0], 13);
        EXPECT_EQ(c.stream.line_end.bytes[1], 10);
    }
    // Output and report streams share a handle, never a buffer.
    EXPECT_NE(state.output_stream.buffer, state.report_stream.buffer);
    EXPECT_NE(state.error_output_stream.buffer, state.report_error_stream.buffer);
}

// A null or invalid handle is stored as given and the stream still gets its mode and hooks.
// Whether a stream is open is therefore told by its mode, not by its handle.
TEST_F(AttachStandardStreams, OddHandlesAreAttachedLikeAnyOther)
{
    // The handles are replaced before the attach, which is when they are asked for and stored.
    fake.set_std_handle(STD_INPUT_HANDLE, nullptr);
    fake.set_std_handle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);
    attach_standard_streams();
    StreamThreadState& state = thread_streams();
    EXPECT_EQ(state.input_stream.handle, nullptr);
    EXPECT_EQ(state.input_stream.mode, mode_input);
    EXPECT_EQ(state.report_error_stream.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(state.report_error_stream.flush_hook, drain_buffer);
}

// The bytes of two records are the same but for the buffer address, which is each one's own.
static bool same_but_buffer(const TextStream& a, const TextStream& b)
{
    // Comparing raw bytes instead of fields also covers padding and any field added later, so
    // init_stream has to leave the whole record in a defined state.
    auto bytes_a = reinterpret_cast<const uint8_t*>(&a);
    auto bytes_b = reinterpret_cast<const uint8_t*>(&b);
    // The pointer splits the record into two ranges, the bytes in front of it and those behind it.
    // It has to be left out because it points at the inner_buffer of its own record and so differs
    // between any two.
    size_t buffer_at = offsetof(TextStream, buffer);
    size_t after_buffer = buffer_at + sizeof a.buffer;
    return a.buffer == a.inner_buffer && b.buffer == b.inner_buffer &&
           std::memcmp(bytes_a, bytes_b, buffer_at) == 0 &&
           std::memcmp(bytes_a + after_buffer, bytes_b + after_buffer, sizeof a - after_buffer) ==
               0;
}

// A record fresh from zeroed storage is not cleared again; it must end byte for byte like one
// that had been used.
TEST_F(InitStream, ZeroedAndUsedRecordsEndTheSame)
{
    // Static storage is zeroed before the program runs, whereas the local record below starts with
    // whatever the stack held.
    static TextStream fresh;
    TextStream used;
    // A pattern with no zero byte makes any byte that init_stream fails to set differ from the
    // fresh record.
    std::fill_n(reinterpret_cast<uint8_t*>(&used), sizeof used, uint8_t{0xAA});
    init_stream(fresh);
    init_stream(used);
    EXPECT_TRUE(same_but_buffer(fresh, used));
    // The second round starts from a record with a handle, hooks, a position and a name, as a
    // stream in use would have, instead of the uniform pattern.
    attach_stream(used, mode_output, fake_stdout);
    used.buffer_position = 3;
    used.name[0] = u'x';
    init_stream(used);
    EXPECT_TRUE(same_but_buffer(fresh, used)) << "a used record is cleared";
}

TEST_F(InitStream, LineEndFollowsTheStyle)
{
    struct Case {
        int32_t style;
        std::string line_end;
    };
    // Styles 0 to 2 have a line end; a value on either side of that range gives length 0, so
    // nothing would be written for it.
    const Case cases[] = {{0, "\n"}, {1, "\r\n"}, {2, "\r"}, {3, ""}, {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE("style " + std::to_string(c.style));
        LineEnd line_end = line_end_for_style(c.style);
        // Built from pointer and length, since the bytes carry no terminator to rely on.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(line_end.bytes), line_end.length),
                  c.line_end);
    }
    TextStream stream;
    // Without the pattern the zero checks below could pass on memory that happened to be zero
    // already.
    std::fill_n(reinterpret_cast<uint8_t*>(&stream), sizeof stream, uint8_t{0xAA});
    init_stream(stream);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(stream.line_end.bytes), stream.line_end.length),
        "\r\n")
        << "the program's one style";
    EXPECT_EQ(stream.mode, mode_closed);
    EXPECT_EQ(stream.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(stream.transfer_hook, nullptr);
    EXPECT_EQ(stream.code_page, 0);
    EXPECT_TRUE(all_zero(stream.inner_buffer)) << "every byte of the record is cleared";
}
