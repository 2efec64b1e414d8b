// The run-time error report as it reaches standard error, and the address formatting.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/raise.h"
#include "core/thread_state.h"
#include "fake_platform/runtime_fixture.h"
#include "program/error_report.h"

namespace {

using WriteErrorReport = FakePlatformTest;
using RunTermination = FakePlatformTest;

} // namespace

TEST(FormatHexAddress, EightUpperCaseDigits)
{
    struct Case {
        uint32_t value;
        std::string digits;
    };
    // Small values are padded with leading zeros to eight digits, so 255 becomes 000000FF, and
    // 0x0A0B0C0D shows that zeros inside the number survive as well.
    const Case cases[] = {{0, "00000000"},          {255, "000000FF"},
                          {0xDEADBEEF, "DEADBEEF"}, {0x0A0B0C0D, "0A0B0C0D"},
                          {0x80000000, "80000000"}, {0xFFFFFFFF, "FFFFFFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        ShortText text = format_hex_address(c.value);
        // The string is built from the bytes and the stored length, so the comparison also covers
        // the length and needs no terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes), text.length), c.digits);
    }
    ShortText line = format_address_line(0x00401234);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.bytes), line.length), "  $00401234");
}

TEST_F(WriteErrorReport, CodeAddressWalkAndClosingLine)
{
    start_streams();
    // The chain runs from links[0] to links[1] and ends at the null link. The walk prints the
    // error address first and then the address held in each link, which gives three lines here.
    FrameLink links[2] = {{&links[1], 0x00402000}, {nullptr, 0x00403000}};
    error_code = 65535;
    error_address = 0x00401234;
    error_frame = &links[0];
    write_error_report();
    EXPECT_EQ(fake.written_to(fake_stderr), "Runtime error 65535 at $00401234\r\n"
                                            "  $00401234\r\n"
                                            "  $00402000\r\n"
                                            "  $00403000\r\n"
                                            "\r\n");
    // One write goes out per line, CR LF included. The head has 34 bytes with a five-digit code
    // (32 with a three-digit one), a walk line has 2 + 1 + 8 + 2 = 13, and the empty closing line
    // has 2.
    EXPECT_EQ(fake.write_sizes(fake_stderr), (std::vector<DWORD>{34, 13, 13, 13, 2}));
    EXPECT_TRUE(fake.write_sizes(fake_stdout).empty());
}

TEST_F(WriteErrorReport, NothingWhileIoResultIsSet)
{
    start_streams();
    error_code = 106;
    error_address = 0x00401234;
    // A code is already pending when the report starts, so nothing is written and the 101 must
    // still be there afterwards.
    thread_state().io_result = 101;
    write_error_report();
    EXPECT_TRUE(fake.writes().empty());
    EXPECT_EQ(thread_state().io_result, 101);
}

TEST_F(WriteErrorReport, FailedWriteDropsTheRestSilently)
{
    start_streams();
    FrameLink links[1] = {{nullptr, 0x00402000}};
    error_code = 106;
    error_address = 0x00401234;
    error_frame = &links[0];
    // The head line goes through and the first walk line fails. The code left behind is 101, not
    // the OS error 6, which map_os_error() would store unchanged.
    fake.script_write_file(fake_stderr, {write_takes(-1), write_fails(6)});
    write_error_report();
    // The line for 0x00402000 and the closing line never reach WriteFile, because the code stored
    // by the failure stops them.
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stderr, 32)", "WriteFile(stderr, 13)"}));
    EXPECT_EQ(thread_state().io_result, 101);
}

TEST_F(RunTermination, NoReportWithoutAnErrorAddress)
{
    start_streams();
    EXPECT_EQ(run_until_exit([] { halt(7); }), 7u);
    EXPECT_TRUE(fake.writes().empty());
}
