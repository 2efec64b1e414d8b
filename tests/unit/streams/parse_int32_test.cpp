// parse_int32 as a pure function: every prefix, sign and limit rule, and the error position.
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "fake_platform/runtime_fixture.h"
#include "streams/parse_int32.h"

using namespace std::literals;

namespace {

struct ParseCase {
    std::string_view text;
    int32_t number;
    // Counted from 1, with 0 meaning that the whole text was accepted. "12abc" gives 3, the place
    // of the first letter, and a text that ends too early gives its length plus 1. In the rows
    // that fail, `number` is 0.
    int32_t error_position;
    const char* why;
};

// The table below holds views into these three strings and does not own them, so they must stay at
// namespace scope and be defined before it: objects in one file are initialised in the order of
// their definitions.
const std::string binary_32_ones = "%" + std::string(32, '1');
const std::string binary_33_ones = "%" + std::string(33, '1');
const std::string longest_token = std::string(254, '0') + "1";

// Decimal digits are held to the signed range and the other bases to 32 bits. For "99999999999"
// nine nines still fit below 2147483647 and the tenth does not, hence position 10. A sign or
// prefix counts as a position too, so "-2147483649" fails at 11. "$FFFFFFFF" is accepted and wraps
// to -1, which a minus sign in front turns into 1.
const ParseCase parse_cases[] = {
    {"0", 0, 0, "the smallest number"},
    {"2147483647", INT_MAX, 0, "the largest decimal"},
    {"2147483648", 0, 10, "decimal overflow fails at the digit that overflows"},
    {"2147483650", 0, 10, "the last digit alone takes it over the limit"},
    {"21474836470", 0, 11, "the limit reached exactly, then one digit more"},
    {"99999999999", 0, 10, "eleven nines fail at the tenth"},
    {"4294967295", 0, 10, "decimal keeps to the signed range"},
    {"-2147483648", INT_MIN, 0, "a negative decimal may reach 2^31"},
    {"-2147483649", 0, 11, "but not beyond"},
    {"+2147483648", 0, 11, "'+' keeps the positive limit"},
    {"+12", 12, 0, "'+' is allowed and changes nothing"},
    {"-0", 0, 0, "minus zero is zero"},
    {"0000000000000012", 12, 0, "leading zeros change nothing"},
    {longest_token, 1, 0, "a token of 255 bytes"},
    {"-02147483648", INT_MIN, 0, "leading zeros do not count against the limit"},
    {"  \t12", 12, 0, "spaces and tabs in front are skipped"},
    {"- 5", 0, 2, "no blank may follow the sign"},
    {"--5", 0, 2, "one sign only"},
    {"+-5", 0, 2, "one sign only, whichever comes first"},
    {"$FFFFFFFF", -1, 0, "hex magnitudes above 2^31-1 wrap to negative"},
    {"$ffffffff", -1, 0, "lower-case hex digits"},
    {"$aBcD", 0xABCD, 0, "mixed-case hex digits"},
    {"xFFFFFFFF", -1, 0, "'x' selects base 16"},
    {"XFFFFFFFF", -1, 0, "'X' selects base 16"},
    {"0xFFFFFFFF", -1, 0, "'0x' selects base 16"},
    {"0XFFFFFFFF", -1, 0, "'0X' selects base 16"},
    {"&37777777777", -1, 0, "octal up to 2^32-1"},
    {"&40000000000", 0, 12, "octal 2^32 overflows at its last digit"},
    {binary_32_ones, -1, 0, "binary: 32 ones"},
    {binary_33_ones, 0, 34, "binary: the 33rd one overflows"},
    {"$100000000", 0, 10, "hex 2^32 overflows at its last digit"},
    {"$80000000", INT_MIN, 0, "hex 2^31 is the most negative number"},
    {"-$FFFFFFFF", 1, 0, "the sign negates the wrapped magnitude"},
    {"-$80000000", INT_MIN, 0, "negating 2^31 gives 2^31 again"},
    {"-0x10", -16, 0, "the prefix follows the sign"},
    {"  0x1F", 31, 0, "the prefix follows the blanks"},
    {"0x10", 16, 0, "0x"},
    {"x10", 16, 0, "x"},
    {"X10", 16, 0, "X"},
    {"$10", 16, 0, "$"},
    {"%101", 5, 0, "binary"},
    {"&17", 15, 0, "octal"},
    {"&8", 0, 2, "8 is no octal digit"},
    {"%2", 0, 2, "2 is no binary digit"},
    {"$G", 0, 2, "G is no hex digit"},
    {"$-1", 0, 2, "the sign cannot follow the prefix"},
    {"00x10", 0, 3, "a prefix counts only where the sign would stand"},
    {"", 0, 1, "no digits: position is length + 1"},
    {"+", 0, 2, "a sign alone"},
    {"-", 0, 2, "a sign alone"},
    {"$", 0, 2, "a prefix alone"},
    {"0x", 0, 3, "a two-byte prefix alone"},
    {"-$", 0, 3, "sign and prefix alone"},
    {"12abc", 0, 3, "trailing letters fail at the first"},
    {"1e5", 0, 2, "no exponent"},
    {"1.5", 0, 2, "no fraction"},
    {"12 ", 0, 3, "a trailing blank fails"},
    {"1\t", 0, 2, "a trailing tab fails"},
    {"12\x80", 0, 3, "a byte above 127 is no digit"},
    {"12\0abc"sv, 12, 0, "a byte 0 ends the text"},
    {"\0"sv, 0, 1, "a text cut to nothing by byte 0"},
    {"-\0"
     "5"sv,
     0, 2, "the cut comes before the digits are looked for"},
};

} // namespace

TEST(ParseInt32, NumberAndErrorPosition)
{
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE("\"" + std::string(c.text) + "\": " + c.why);
        ParseResult result = parse_int32(make_short_text(c.text));
        // The number is compared in the failing rows as well, so a partial value such as the 12 of
        // "12abc" must not leak out.
        EXPECT_EQ(result.number, c.number);
        EXPECT_EQ(result.error_position, c.error_position);
    }
}

TEST(ParseInt32, LooksAtNoByteBeyondTheLength)
{
    // The bytes behind the length would make a valid number longer, or an invalid one.
    ShortText text = make_short_text("12");
    // The storage now reads "123x" while the length is still 2. A parser that ran on would return
    // 123 or fail at the x.
    text.bytes[2] = '3';
    text.bytes[3] = 'x';
    EXPECT_EQ(parse_int32(text).number, 12);
    ShortText prefix_only = make_short_text("0");
    // Taken together the bytes would be the prefix "0x" without digits, which fails at position 3.
    // With length 1 the text is the plain number 0, so the parser must check the length before it
    // looks for the second byte of a prefix.
    prefix_only.bytes[1] = 'x';
    EXPECT_EQ(parse_int32(prefix_only).number, 0);
    EXPECT_EQ(parse_int32(prefix_only).error_position, 0);
}
