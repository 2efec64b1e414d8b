/*
 * Checks how the locale settings become a Windows code page number, one stage at a time: a charset
 * name to its number, the environment's entries to the three locale variables, and those variables
 * to the number. Each stage has a table whose rows carry their reason, which is shown when a row
 * fails. 20127 is the expected answer for names without a known number and 65001 for a locale such
 * as en_US that names no codeset. The last test depends on the environment it runs in, so it
 * compares the calls with each other instead of with a fixed number.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/code_pages.h"

namespace {

struct CharsetCase {
    const char* charset;
    UINT code_page;
    const char* why;
};

// The ISO parts follow 28590 + part, so part 1 is 28591 and part 15 is 28605. Parts 12 and 17 must
// not be computed that way: they fall back to 20127, as do a bare "CP" and "CP12x", where the
// digits are not the rest of the name.
const CharsetCase charset_cases[] = {
    {"UTF-8", 65001, "the C library's name for UTF-8"},
    {"utf8", 65001, "locale names spell it without the hyphen and in lower case"},
    {"Utf_8", 65001, "case, '-' and '_' never matter"},
    {"ANSI_X3.4-1968", 20127, "the C library's name for ASCII in the C locale"},
    {"ASCII", 20127, "ASCII by its common name"},
    {"US-ASCII", 20127, "and by its IANA name"},
    {"ISO-8859-1", 28591, "Latin-1"},
    {"iso88591", 28591, "Latin-1 as a locale name spells it"},
    {"ISO-8859-15", 28605, "a two-digit part"},
    {"ISO-8859-12", 20127, "there is no part 12"},
    {"ISO-8859-17", 20127, "nor a part 17"},
    {"CP1252", 1252, "a Windows code page by its CP name"},
    {"WINDOWS-1251", 1251, "a Windows code page by its long name"},
    {"CP437", 437, "the IBM PC set"},
    {"IBM850", 850, "an IBM set by its IBM name"},
    {"KOI8-R", 20866, "Russian KOI8"},
    {"KOI8-U", 21866, "Ukrainian KOI8"},
    {"EUC-JP", 20932, "Japanese EUC"},
    {"SHIFT_JIS", 932, "Shift-JIS is Windows' 932"},
    {"EUC-KR", 51949, "Korean EUC"},
    {"GB2312", 936, "simplified Chinese locales, which Windows serves with 936"},
    {"GB18030", 54936, "GB18030"},
    {"BIG5", 950, "traditional Chinese"},
    {"TIS-620", 874, "Thai"},
    {"CP", 20127, "a prefix without a number"},
    {"CP12x", 20127, "a number that does not end the name"},
    {"EBCDIC-US", 20127, "a set without a Windows number is taken for ASCII"},
    {"", 20127, "no name at all"},
};

TEST(CodePageForCharset, KnowsTheLocaleCharsets)
{
    for (const CharsetCase& c : charset_cases) {
        SCOPED_TRACE(std::string(c.charset) + ": " + c.why);
        // The length goes in separately, and for the empty name it is 0.
        EXPECT_EQ(code_page_for_charset(c.charset, strlen(c.charset)), c.code_page);
    }
}

// A length of 5 ends the name before "@euro", so a codeset can be read in place from the middle of
// a longer string.
TEST(CodePageForCharset, ReadsOnlyTheGivenLength)
{
    EXPECT_EQ(code_page_for_charset("UTF-8@euro", 5), 65001u);
}

struct EnvironmentCase {
    std::vector<const char*> entries;
    // In the expected values null means that the variable was not found, while "" means that it
    // was found with an empty value. The two must stay distinct here.
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* why;
};

// "LC_ALLX=1" begins with LC_ALL and "LANGUAGE=de" with LANG, so a comparison of the prefix alone
// would pick them up. The bare "LANG" has no value and must not hide the "LANG=fr_FR" that follows
// it.
const EnvironmentCase environment_cases[] = {
    {{}, nullptr, nullptr, nullptr, "an empty environment names none"},
    {{"HOME=/root", "LANG=C.UTF-8", "PATH=/bin"}, nullptr, nullptr, "C.UTF-8", "among others"},
    {{"LANG=en_US.UTF-8", "LC_CTYPE=ru_RU.KOI8-R", "LC_ALL=C"},
     "C",
     "ru_RU.KOI8-R",
     "en_US.UTF-8",
     "all three, in any order"},
    {{"LANG=a", "LANG=b"}, nullptr, nullptr, "a", "the first entry of a name counts"},
    {{"LANG="}, nullptr, nullptr, "", "an empty value is still set"},
    {{"LANGUAGE=de", "LANG", "LC_ALLX=1", "LC_CTYPEX=1", "LC_COLLATE=C", "LANG=fr_FR"},
     nullptr,
     nullptr,
     "fr_FR",
     "names that only begin alike, and an entry without '='"},
    {{"lang=C", "XLANG=C"}, nullptr, nullptr, nullptr, "names are compared whole and with case"},
};

TEST(LocaleVariablesOf, FindsTheThreeInOnePass)
{
    for (const EnvironmentCase& c : environment_cases) {
        SCOPED_TRACE(c.why);
        std::vector<const char*> environment = c.entries;
        // The list is ended by a null pointer, which the rows leave out; it is added to a copy
        // because the table is const.
        environment.push_back(nullptr);
        LocaleVariables found = locale_variables_of(environment.data());
        for (auto [got, expected] :
             {std::pair{found.lc_all, c.lc_all}, std::pair{found.lc_ctype, c.lc_ctype},
              std::pair{found.lang, c.lang}}) {
            // The values found are compared as text, since EXPECT_EQ on two char pointers would
            // compare addresses.
            if (expected == nullptr)
                EXPECT_EQ(got, nullptr);
            else
                EXPECT_STREQ(got, expected);
        }
    }
    EXPECT_EQ(locale_variables_of(nullptr).lang, nullptr) << "no environment at all";
}

struct LocaleCase {
    // The values stand in the order LC_ALL, LC_CTYPE, LANG, which is also their order of
    // precedence.
    LocaleVariables variables;
    UINT code_page;
    const char* why;
};

// For {"", "ru_RU.KOI8-R", "en_US.UTF-8"} the empty LC_ALL is passed over and LC_CTYPE gives
// 20866. For {null, "en_US", "ru_RU.KOI8-R"} LC_CTYPE is set, so it decides with 65001 although it
// names no codeset; LANG is not asked to supply one.
const LocaleCase locale_cases[] = {
    {{nullptr, nullptr, nullptr}, 20127, "no variable set: the C locale"},
    {{"", "", ""}, 20127, "empty variables count as not set"},
    {{nullptr, nullptr, "C"}, 20127, "the C locale is ASCII"},
    {{nullptr, nullptr, "POSIX"}, 20127, "POSIX is the C locale"},
    {{nullptr, nullptr, "C.UTF-8"}, 65001, "the codeset is read from the name"},
    {{nullptr, nullptr, "en_US.utf8"}, 65001, "a locale's own spelling of the codeset"},
    {{nullptr, nullptr, "de_DE.ISO-8859-15@euro"}, 28605, "a modifier ends the codeset"},
    {{nullptr, nullptr, "en_US"}, 65001, "no codeset: UTF-8, as such locales are installed"},
    {{nullptr, nullptr, "de_DE@euro"}, 65001, "a modifier alone names no codeset"},
    {{"C", "en_US.UTF-8", "en_US.UTF-8"}, 20127, "LC_ALL comes first"},
    {{"", "ru_RU.KOI8-R", "en_US.UTF-8"}, 20866, "then LC_CTYPE, past an empty LC_ALL"},
    {{nullptr, "", "ru_RU.KOI8-R"}, 20866, "then LANG, past an empty LC_CTYPE"},
    {{nullptr, "en_US", "ru_RU.KOI8-R"}, 65001, "the first set variable decides alone"},
};

TEST(CodePageForLocale, FirstSetVariableDecides)
{
    for (const LocaleCase& c : locale_cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(code_page_for_locale(c.variables), c.code_page);
    }
}

TEST(GetACP, AllFourCallsGiveTheLocalesCodePage)
{
    UINT code_page = GetACP();
    // Checked first, because four calls that all returned 0 would still agree with each other.
    EXPECT_NE(code_page, 0u);
    EXPECT_EQ(GetOEMCP(), code_page);
    EXPECT_EQ(GetConsoleCP(), code_page);
    EXPECT_EQ(GetConsoleOutputCP(), code_page);
    EXPECT_EQ(locale_code_page(), code_page);
}

} // namespace
