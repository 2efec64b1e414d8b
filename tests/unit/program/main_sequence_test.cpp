// The whole program through process_entry against the fake: what reaches the OS, in which
// order, and the exit status, for a good run and for a failure at each of the six checks.
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

#include "core/error_state.h"
#include "fake_platform/runtime_fixture.h"
#include "faults/fault_filter.h"
#include "frame/modules.h"
#include "program/program_module.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"
#include "support/report_parser.h"

namespace {

using MainSequence = FakePlatformTest;

// Exactly the three lines of a report without walk lines, placed at the error's address.
void expect_three_line_report(uint16_t code)
{
    std::string text = fake.written_to(fake_stderr);
    std::optional<ParsedReport> report = parse_report(text);
    ASSERT_TRUE(report.has_value()) << text;
    EXPECT_EQ(report->head.code, code) << text;
    EXPECT_EQ(report->head.address, error_state.error_address) << text;
    EXPECT_TRUE(report->walk.empty()) << text;
}

} // namespace

TEST_F(MainSequence, TypicalRunWritesZeroInOneCallAndExitsWithZero)
{
    fake.script_read_file({{"12\r\nhello\r\n"}});
    EXPECT_EQ(run_process(), 0u);
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stdout, 3)"}));
    EXPECT_EQ(fake.written_to(fake_stdout), "0\r\n");
    EXPECT_EQ(fake.calls("ReadFile"), (CallLog{"ReadFile(stdin, 256)"}));
    EXPECT_EQ(program_variables.input_number, 12);
    EXPECT_EQ(error_state.error_address, no_address);
    EXPECT_EQ(fake.calls("GetStdHandle"),
              (CallLog{"GetStdHandle(-10)", "GetStdHandle(-11)", "GetStdHandle(-12)"}));
    // The filter is installed before anything else and removed just before the exit.
    ASSERT_EQ(fake.installed_filters.size(), 2u);
    EXPECT_EQ(fake.installed_filters[0], &fault_filter);
    EXPECT_EQ(fake.installed_filters[1], nullptr);
    EXPECT_EQ(fake.calls().front(), "SetUnhandledExceptionFilter(filter)");
    EXPECT_EQ(fake.calls().back(), "ExitProcess(0)");
    EXPECT_EQ(fake.calls().end()[-2], "SetUnhandledExceptionFilter(null)");
}

TEST_F(MainSequence, InvalidFirstTokenReportsOnStandardErrorOnly)
{
    fake.script_read_file({{"abc\r\nhello\r\n"}});
    EXPECT_EQ(run_process(), 106u);
    expect_three_line_report(106);
    EXPECT_TRUE(fake.write_sizes(fake_stdout).empty());
    // Each line reaches standard error as it is finished.
    EXPECT_EQ(fake.write_sizes(fake_stderr), (std::vector<DWORD>{32, 13, 2}));
}

TEST_F(MainSequence, EachCheckRecordsItsOwnPlace)
{
    // Moves output_stream into a mode it cannot be written in as soon as input is read, so
    // that write_integer fails while everything before it succeeds.
    auto spoil_output_stream = [](const std::string& call) {
        if (call.starts_with("ReadFile"))
            thread_streams().output_stream.mode = mode_input;
    };
    struct CheckCase {
        std::vector<ReadStep> input;
        bool fail_the_write;
        bool spoil_output;
        uint16_t code;
        const char* why;
    };
    const CheckCase cases[] = {
        {{{"abc\r\n"}}, false, false, 106, "read_integer: not a number"},
        {{{"12 abc"}, read_fails(112)}, false, false, 101, "finish_input_line: its refill fails"},
        {{{"12\r\n"}, {"hel"}, read_fails(112)},
         false,
         false,
         101,
         "read_text_line: its refill fails"},
        {{{"12\r\n"}, {"hello\r"}, read_fails(112)},
         false,
         false,
         101,
         "second finish_input_line: the refill behind the CR fails"},
        {{{"12\r\nhello\r\n"}}, false, true, 105, "write_integer: the stream is not for output"},
        {{{"12\r\nhello\r\n"}}, true, false, 101, "finish_output_line: the write fails"},
    };
    std::set<CodeAddress> places;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.why);
        fake.reset();
        fake.script_read_file(c.input);
        if (c.fail_the_write)
            fake.script_write_file(write_fails(232));
        if (c.spoil_output)
            fake.after_call = spoil_output_stream;
        EXPECT_EQ(run_process(), c.code);
        expect_three_line_report(c.code);
        EXPECT_EQ(error_state.error_frame, nullptr);
        EXPECT_EQ(fake.written_to(fake_stdout), "");
        places.insert(error_state.error_address);
    }
    EXPECT_EQ(places.size(), 6u);
}

TEST_F(MainSequence, ReportPrecedesTheFlushOfStandardOutput)
{
    fake.script_read_file({{"12\r\nhello\r\n"}});
    fake.script_write_file(write_fails(232));
    EXPECT_EQ(run_process(), 101u);
    // The failed line is dropped, not offered again by the final flush.
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stdout, 3)", "WriteFile(stderr, 32)",
                                                "WriteFile(stderr, 13)", "WriteFile(stderr, 2)"}));
}

TEST_F(MainSequence, WaitingOutputIsFlushedAfterTheReport)
{
    // Bytes already waiting in output_stream when the first check fails.
    fake.after_call = [](const std::string& call) {
        if (call.starts_with("ReadFile"))
            write_short_text(0, thread_streams().output_stream, make_short_text("abc"));
    };
    fake.script_read_file({{"x\r\n"}});
    EXPECT_EQ(run_process(), 106u);
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stderr, 32)", "WriteFile(stderr, 13)",
                                                "WriteFile(stderr, 2)", "WriteFile(stdout, 3)"}));
    EXPECT_EQ(fake.written_to(fake_stdout), "abc");
}

TEST_F(MainSequence, LinesAfterTheSecondAreNeverRead)
{
    fake.script_read_file({{"12\r\n"}, {"hello\r\n"}, read_fails(5), {"$$$\r\n"}});
    EXPECT_EQ(run_process(), 0u);
    EXPECT_EQ(fake.calls("ReadFile").size(), 2u);
    EXPECT_EQ(fake.written_to(fake_stdout), "0\r\n");
}

TEST_F(MainSequence, EndOfInputIsNoFailure)
{
    const char* inputs[] = {"", "12", "\r\n\r\n  \t\r\n", "\x1a"};
    for (const char* input : inputs) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        fake.reset();
        fake.script_read_file({{input}});
        EXPECT_EQ(run_process(), 0u);
        EXPECT_EQ(fake.written_to(fake_stdout), "0\r\n");
        EXPECT_EQ(fake.written_to(fake_stderr), "");
    }
}

TEST_F(MainSequence, FinishRoutineReleasesTheLine)
{
    fake.script_read_file({{"12\r\nhello\r\n"}});
    EXPECT_EQ(run_process(), 0u);
    EXPECT_EQ(module_state.modules_started, 0);
    EXPECT_EQ(text_length(program_variables.input_line), 0);
}
