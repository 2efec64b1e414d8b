/*
 * Checks that the four code page queries report UTF-8 and that both text conversions fail with
 * error 120, leaving the first output character as it was.
 */
#include <gtest/gtest.h>

#include "platform/linux/last_error.h"

namespace {

TEST(CodePages, AllFourCallsGiveUtf8)
{
    for (UINT code_page : {GetACP(), GetOEMCP(), GetConsoleCP(), GetConsoleOutputCP()})
        EXPECT_EQ(code_page, 65001u);
}

TEST(CodePages, BothConversionsRefuseAsNotImplemented)
{
    WCHAR wide[4] = {u'x'};
    char narrow[4] = "x";
    // Cleared before each conversion, so that the 120 read afterwards comes from that call.
    set_last_error(0);
    EXPECT_EQ(MultiByteToWideChar(65001, 0, "ab", 2, wide, 4), 0);
    EXPECT_EQ(GetLastError(), 120u);
    set_last_error(0);
    EXPECT_EQ(WideCharToMultiByte(65001, 0, u"ab", 2, narrow, 4, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), 120u);
    EXPECT_EQ(wide[0], u'x');
    EXPECT_EQ(narrow[0], 'x');
}

} // namespace
