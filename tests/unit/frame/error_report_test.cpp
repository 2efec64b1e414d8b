// The run-time error report as it reaches standard error, and the address formatting.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "core/error_state.h"
#include "core/halt.h"
#include "fake_platform/runtime_fixture.h"
#include "frame/error_report.h"
#include "streams/standard_streams.h"
#include "support/report_parser.h"

namespace {

using WriteErrorReport = FakePlatformTest;
using RunTermination = FakePlatformTest;

} // namespace

// A ShortText is read through its length, so each string is built from exactly that many bytes and
// a missing pad zero or a surplus digit shows as a difference.
TEST(FormatHexAddress, EightUpperCaseDigits)
{
    struct Case {
        uint32_t value;
        std::string digits;
    };
    // The values cover padding (255 needs six leading zeros), a zero in front of each byte's
    // digit, the letters A to F, and the top bit, which must not be taken for a sign.
    const Case cases[] = {{0, "00000000"},          {255, "000000FF"},
                          {0xDEADBEEF, "DEADBEEF"}, {0x0A0B0C0D, "0A0B0C0D"},
                          {0x80000000, "80000000"}, {0xFFFFFFFF, "FFFFFFFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits);
        ShortText text = format_hex_address(c.value);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes), text.length), c.digits);
    }
    // The text ends after the last digit: two spaces, the dollar sign and eight digits make 11
    // bytes, and the line end is not part of it.
    ShortText line = format_address_line(0x00401234);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.bytes), line.length), "  $00401234");
}

TEST_F(WriteErrorReport, CodeAddressWalkAndClosingLine)
{
    start_streams();
    // The two links give only the last two address lines; the first one repeats error_address,
    // which is in neither link.
    FrameLink links[2] = {{&links[1], 0x00402000}, {nullptr, 0x00403000}};
    error_state.error_code = 65535;
    error_state.error_address = 0x00401234;
    error_state.error_frame = &links[0];
    write_error_report();
    EXPECT_EQ(fake.written_to(fake_stderr), "Runtime error 65535 at $00401234\r\n"
                                            "  $00401234\r\n"
                                            "  $00402000\r\n"
                                            "  $00403000\r\n"
                                            "\r\n");
    EXPECT_EQ(fake.write_sizes(fake_stderr), (std::vector<DWORD>{34, 13, 13, 13, 2}));
    EXPECT_TRUE(fake.write_sizes(fake_stdout).empty());

    // The checks that take reports apart read this one back as written.
    std::optional<ParsedReport> parsed = parse_report(fake.written_to(fake_stderr));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->head.code, 65535u);
    EXPECT_EQ(parsed->head.address, 0x00401234u);
    // The repeated error address is checked against the head but is not part of the walk, so three
    // address lines leave two entries.
    EXPECT_EQ(parsed->walk, (std::vector<uint32_t>{0x00402000, 0x00403000}));
}

TEST(ParseReport, RefusesWhatTheReportNeverLooksLike)
{
    struct Case {
        const char* text;
        const char* why;
    };
    // Each text departs from a valid report in one point, so a refusal can be put down to that
    // point alone.
    const Case cases[] = {
        {"Runtime error 106 at $00401234\r\n  $00401234\r\n", "no closing empty line"},
        {"Runtime error 106 at $00401234\n  $00401234\n\n", "LF alone ends no line"},
        {"Runtime error 106 at $00401234\r\n  $00401235\r\n\r\n", "another address repeated"},
        {"Runtime error 0106 at $00401234\r\n  $00401234\r\n\r\n", "a leading zero"},
        {"Runtime error 65536 at $00401234\r\n  $00401234\r\n\r\n", "more than 16 bits"},
        {"Runtime error 106 at $00401abc\r\n  $00401abc\r\n\r\n", "lower-case digits"},
        {"Runtime error 106 at $0040123\r\n  $0040123\r\n\r\n", "seven digits"},
        {"Runtime error 106 at $00401234\r\n  $00401234\r\n $00402000\r\n\r\n",
         "a walk line with one space"},
        {"Runtime error 106 at $00401234\r\n  $00401234\r\n\r\nmore\r\n",
         "text after the closing line"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parse_report(c.text).has_value()) << c.why;
    EXPECT_TRUE(parse_report("Runtime error 0 at $00000000\r\n  $00000000\r\n\r\n").has_value())
        << "code 0 is one digit, not a leading zero";
}

TEST_F(WriteErrorReport, NothingWhileIoResultIsSet)
{
    start_streams();
    // Code and address are set, so the silence comes from the pending io_result, which must also
    // come out unchanged.
    error_state.error_code = 106;
    error_state.error_address = 0x00401234;
    thread_streams().io_result = 101;
    write_error_report();
    EXPECT_TRUE(fake.writes().empty());
    EXPECT_EQ(thread_streams().io_result, 101);
}

TEST_F(WriteErrorReport, FailedWriteDropsTheRestSilently)
{
    start_streams();
    FrameLink links[1] = {{nullptr, 0x00402000}};
    error_state.error_code = 106;
    error_state.error_address = 0x00401234;
    error_state.error_frame = &links[0];
    // The head goes out whole (32 bytes with a three-digit code) and the first address line fails.
    // That failure sets io_result to 101, and neither the line for 0x00402000 nor the closing line
    // reaches WriteFile.
    fake.script_write_file(fake_stderr, {write_takes(-1), write_fails(6)});
    write_error_report();
    EXPECT_EQ(fake.calls("WriteFile"), (CallLog{"WriteFile(stderr, 32)", "WriteFile(stderr, 13)"}));
    EXPECT_EQ(thread_streams().io_result, 101);
}

TEST_F(RunTermination, NoReportWithoutAnErrorAddress)
{
    // With the streams started, the silence cannot come from a missing error stream; halt(7)
    // leaves no error address, and its code becomes the exit status.
    start_streams();
    EXPECT_EQ(run_until_exit([] { halt(7); }), 7u);
    EXPECT_TRUE(fake.writes().empty());
}
