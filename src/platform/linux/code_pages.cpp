// The code pages of the process: Linux has one character set per locale, and the terminal is
// taken to speak it, so all four calls give the same number. Never fails. The locale is read
// from the environment alone: its files are the C library's business, and a name nearly always
// says its codeset.
#include "platform/linux/code_pages.h"

#include <initializer_list>

#include "platform/linux/process.h"

namespace {

size_t text_length(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

bool same_text(const char* left, const char* right)
{
    for (; *left == *right; ++left, ++right) {
        if (*left == '\0')
            return true;
    }
    return false;
}

constexpr size_t charset_name_limit = 40;

// The name lowered and without '-' and '_', cut at the limit; a longer name names no set of
// the table.
struct NormalisedName {
    char text[charset_name_limit + 1];
    size_t length;
};

NormalisedName normalise(const char* name, size_t length)
{
    NormalisedName result{{}, 0};
    for (size_t i = 0; i < length && result.length < charset_name_limit; ++i) {
        char c = name[i];
        if (c == '-' || c == '_')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        result.text[result.length++] = c;
    }
    return result;
}

struct CharsetCodePage {
    const char* normalised_name;
    UINT code_page;
};

constexpr CharsetCodePage named_charsets[] = {
    {"utf8", 65001},
    {"utf7", 65000},
    {"ansix3.41968", code_page_ascii},
    {"ansix3.41986", code_page_ascii},
    {"ascii", code_page_ascii},
    {"usascii", code_page_ascii},
    {"iso646us", code_page_ascii},
    {"koi8r", 20866},
    {"koi8u", 21866},
    {"eucjp", 20932},
    {"sjis", 932},
    {"shiftjis", 932},
    {"euckr", 51949},
    {"gb2312", 936},
    {"euccn", 936},
    {"gbk", 936},
    {"gb18030", 54936},
    {"big5", 950},
    {"big5hkscs", 950},
    {"tis620", 874},
    {"macintosh", 10000},
};

// The digits that follow `prefix` in the name, as a number; 0 when the name does not have
// that shape.
UINT number_after(const NormalisedName& name, const char* prefix)
{
    size_t prefix_length = text_length(prefix);
    if (name.length <= prefix_length)
        return 0;
    for (size_t i = 0; i < prefix_length; ++i) {
        if (name.text[i] != prefix[i])
            return 0;
    }
    UINT number = 0;
    for (size_t i = prefix_length; i < name.length; ++i) {
        if (name.text[i] < '0' || name.text[i] > '9' || number > 99999)
            return 0;
        number = number * 10 + static_cast<UINT>(name.text[i] - '0');
    }
    return number;
}

// The sets that Windows numbers after their own name: ISO-8859-n is 28590 + n, and the
// Windows and IBM sets keep their number.
UINT numbered_charset(const NormalisedName& name)
{
    UINT part = number_after(name, "iso8859");
    if (part >= 1 && part <= 16 && part != 12)
        return 28590 + part;
    for (const char* prefix : {"cp", "windows", "ibm"}) {
        UINT number = number_after(name, prefix);
        if (number != 0)
            return number;
    }
    return 0;
}

// The value of the entry when it is `name_and_equals`' variable, else nullptr.
const char* value_of(const char* entry, const char* name_and_equals)
{
    size_t i = 0;
    for (; name_and_equals[i] != '\0'; ++i) {
        if (entry[i] != name_and_equals[i])
            return nullptr;
    }
    return entry + i;
}

UINT learnt_code_page = 0;

} // namespace

UINT code_page_for_charset(const char* charset, size_t length)
{
    NormalisedName name = normalise(charset, length);
    // The normalised text always ends in a zero: it holds one byte more than the limit.
    for (const CharsetCodePage& entry : named_charsets) {
        if (entry.normalised_name[0] == name.text[0] && same_text(entry.normalised_name, name.text))
            return entry.code_page;
    }
    UINT numbered = numbered_charset(name);
    return numbered != 0 ? numbered : code_page_ascii;
}

UINT code_page_for_locale(const LocaleVariables& variables)
{
    const char* name = nullptr;
    for (const char* candidate : {variables.lc_all, variables.lc_ctype, variables.lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            name = candidate;
            break;
        }
    }
    if (name == nullptr || same_text(name, "C") || same_text(name, "POSIX"))
        return code_page_ascii;
    // One pass over the short name: the codeset runs from the first '.' to a '@' or the end.
    const char* codeset = nullptr;
    size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        if (codeset == nullptr && name[i] == '.')
            codeset = name + i + 1;
        else if (codeset != nullptr && name[i] == '@')
            break;
    }
    // A name without a codeset ("en_US", "de_DE@euro") names a locale whose codeset only its
    // files tell, and the port reads none: it takes UTF-8, the codeset a terminal speaks by
    // default today. The program never converts on Linux, so only GetACP's answer shows it.
    if (codeset == nullptr)
        return CP_UTF8;
    return code_page_for_charset(codeset, static_cast<size_t>(name + i - codeset));
}

LocaleVariables locale_variables_of(const char* const* environment)
{
    LocaleVariables found{nullptr, nullptr, nullptr};
    if (environment == nullptr)
        return found;
    // One look at the first byte passes over nearly every entry; three lookups by name would
    // each walk the whole environment, which costs with every variable a shell passes on.
    for (; *environment != nullptr; ++environment) {
        const char* entry = *environment;
        if (entry[0] != 'L')
            continue;
        const char* value;
        if (entry[1] == 'C') {
            if (found.lc_all == nullptr && (value = value_of(entry, "LC_ALL=")) != nullptr)
                found.lc_all = value;
            else if (found.lc_ctype == nullptr && (value = value_of(entry, "LC_CTYPE=")) != nullptr)
                found.lc_ctype = value;
        } else if (found.lang == nullptr && (value = value_of(entry, "LANG=")) != nullptr) {
            found.lang = value;
        }
    }
    return found;
}

UINT locale_code_page()
{
    if (learnt_code_page == 0) {
        LocaleVariables variables = locale_variables_of(process_environment());
        learnt_code_page = code_page_for_locale(variables);
    }
    return learnt_code_page;
}

UINT WINAPI GetACP() { return locale_code_page(); }
UINT WINAPI GetOEMCP() { return locale_code_page(); }
UINT WINAPI GetConsoleCP() { return locale_code_page(); }
UINT WINAPI GetConsoleOutputCP() { return locale_code_page(); }
