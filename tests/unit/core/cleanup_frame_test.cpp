// Cleanup frames and the unwinding through them: the cleanup code of every active frame runs,
// innermost first, before the program ends with the error's own report and exit status; and
// the two ways the unwinding itself can fail.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/cleanup_frame.h"
#include "core/error_state.h"
#include "core/memory.h"
#include "core/raise.h"
#include "core/thread_state.h"
#include "fake_platform/runtime_fixture.h"
#include "program/main_sequence.h"

namespace {

using StartUnwind = FakePlatformTest;
using FinishUnwind = FakePlatformTest;
using PopCleanupFrame = FakePlatformTest;
using OutOfMemoryInReadTextLine = FakePlatformTest;

constexpr size_t region_size = size_t{64} << 10;

// The order in which the cleanup code of the owners below ran.
int cleanup_order[4];
int cleanups_run;

// Where the innermost owner returns to in its caller: the first walk line of the report.
CodeAddress return_into_caller_of_raiser;

// An owner as the runtime's operations are written: the body runs inside the frame, the
// cleanup code after it, also when an unwinding resumes the owner. The innermost raises. It
// keeps a frame link, as the runtime's own routines do, so that the report can walk it.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) void owner(int depth)
{
    return_into_caller_of_raiser = reinterpret_cast<CodeAddress>(__builtin_return_address(0));
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        if (depth > 0)
            owner(depth - 1);
        else
            run_error_at_call(123);
    }
    pop_cleanup_frame();
    cleanup_order[cleanups_run++] = depth;
    if (resumed)
        continue_unwind();
}

// Takes memory the moment the program first reads its input, so that what read_text_line
// then needs does not fit; with `reserved`, from the room kept for the error machinery.
void take_memory_at_first_read(size_t size, size_t reserved = 0)
{
    fake.after_call = [size, reserved](const std::string& call) {
        if (call.starts_with("ReadFile") && fake.calls("ReadFile").size() == 1) {
            allocate_memory(size);
            if (reserved != 0)
                allocate_reserved_memory(reserved);
        }
    };
}

std::vector<std::string> report() { return lines_of(fake.written_to(fake_stderr)); }

} // namespace

TEST_F(StartUnwind, RunsEveryCleanupInnermostFirst)
{
    start_streams();
    cleanups_run = 0;
    EXPECT_EQ(run_until_exit([] { owner(2); }), 123u);
    ASSERT_EQ(cleanups_run, 3);
    EXPECT_EQ(std::vector<int>(cleanup_order, cleanup_order + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(thread_state().cleanup_chain, nullptr);
    ASSERT_NE(thread_state().unwind_entries, nullptr);
    EXPECT_EQ(thread_state().unwind_entries->address, error_state.error_address);
    EXPECT_TRUE(report().at(0).starts_with("Runtime error 123 at $"));
}

TEST_F(StartUnwind, ReportWalksFromTheRaisingActivation)
{
    // The same report as without cleanup frames: its walk starts at the frame link of the
    // activation that raised, although the unwinding has abandoned that activation.
    start_streams();
    cleanups_run = 0;
    EXPECT_EQ(run_until_exit([] { owner(1); }), 123u);
    std::vector<std::string> lines = report();
    ASSERT_GE(lines.size(), 4u) << fake.written_to(fake_stderr);
    char expected[16];
    std::snprintf(expected, sizeof expected, "  $%08X",
                  static_cast<unsigned>(return_into_caller_of_raiser));
    EXPECT_EQ(lines[2], expected) << fake.written_to(fake_stderr);
}

TEST_F(OutOfMemoryInReadTextLine, ReportsAndExitsWith203)
{
    // Room for the unwinding's entry, none for the line.
    size_t largest = largest_allocation(region_size);
    take_memory_at_first_read(largest - 128);
    fake.script_read_file({{"12\r\n" + std::string(10000, 'a') + "\r\n"}});
    EXPECT_EQ(run_process(), 203u);
    std::vector<std::string> lines = report();
    ASSERT_GE(lines.size(), 4u) << fake.written_to(fake_stderr);
    EXPECT_TRUE(lines[0].starts_with("Runtime error 203 at $")) << lines[0];
    EXPECT_EQ(lines.back(), "");
    // The walk goes out through read_text_line and ends with the line into main_sequence.
    unsigned into_main_sequence = 0;
    std::sscanf(lines.end()[-2].c_str(), "  $%X", &into_main_sequence);
    auto main_sequence_start = reinterpret_cast<uintptr_t>(&main_sequence);
    EXPECT_GT(into_main_sequence, main_sequence_start);
    EXPECT_LT(into_main_sequence, main_sequence_start + 512);
    EXPECT_EQ(thread_state().cleanup_chain, nullptr) << "read_text_line's frame was resumed";
    EXPECT_EQ(fake.written_to(fake_stdout), "");
}

TEST_F(OutOfMemoryInReadTextLine, ReleasesTheUtf16Temporary)
{
    // Room for the line of 1000 bytes and its UTF-16 form, not for the converted line.
    size_t largest = largest_allocation(region_size);
    take_memory_at_first_read(largest - 3500);
    fake.console_input_code_page = 437;
    fake.acp = 1252;
    fake.script_read_file({{"12\r\n" + std::string(1000, '\x82') + "\r\n"}});
    EXPECT_EQ(run_process(), 203u);
    EXPECT_TRUE(report().at(0).starts_with("Runtime error 203 at $"));
    ASSERT_EQ(fake.wide_buffers.size(), 1u) << "the UTF-16 form was made";
    EXPECT_EQ(fake.calls("WideCharToMultiByte").size(), 1u) << "only its count was asked for";
    EXPECT_EQ(thread_state().cleanup_chain, nullptr);
    // Released by the cleanup code: the manager no longer owns it.
    const WCHAR* wide = fake.wide_buffers[0];
    EXPECT_EQ(run_until_exit([wide] { release_memory(const_cast<WCHAR*>(wide)); }), 204u);
}

// The room kept for errors holds the unwinding's entry however little is left.
TEST_F(OutOfMemoryInReadTextLine, WithNoRoomLeftAtAllStillEndsWith203)
{
    size_t largest = largest_allocation(region_size);
    take_memory_at_first_read(largest);
    fake.script_read_file({{"12\r\nhello\r\n"}});
    EXPECT_EQ(run_process(), 203u);
    std::vector<std::string> lines = report();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Runtime error 203 at $")) << lines[0];
    EXPECT_EQ(thread_state().cleanup_chain, nullptr) << "read_text_line's frame was resumed";
}

TEST_F(OutOfMemoryInReadTextLine, WhileTheUnwindEntryIsBuiltEndsWith217)
{
    size_t largest = largest_allocation(region_size);
    take_memory_at_first_read(largest, memory_kept_for_errors - 2 * memory_block_overhead);
    fake.script_read_file({{"12\r\nhello\r\n"}});
    EXPECT_EQ(run_process(), 217u);
    std::vector<std::string> lines = report();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("Runtime error 203 at $")) << "the inner error is reported";
}

TEST_F(FinishUnwind, WithoutAnErrorEndsAs217AtItsOwnPlace)
{
    start_streams();
    EXPECT_EQ(run_until_exit([] { start_unwind(no_address, nullptr); }), 217u);
    EXPECT_TRUE(report().at(0).starts_with("Runtime error 217 at $"));
    EXPECT_NE(error_state.error_address, no_address);
}

TEST_F(PopCleanupFrame, OnAnEmptyChainEndsWith255)
{
    start_streams();
    EXPECT_EQ(run_until_exit([] { pop_cleanup_frame(); }), 255u);
    EXPECT_EQ(fake.written_to(fake_stderr), "") << "no error address, no report";
}
