// The Windows code page of the process's locale: the name-to-number logic, kept apart from
// the environment so that it can be tested as a pure function.
#pragma once

#include "platform/platform.h"

constexpr UINT code_page_ascii = 20127;

// The code page of a character set as the C library or a locale name spells it ("UTF-8",
// "utf8", "ISO-8859-15", "CP1252"), compared without case, '-' or '_'; the first `length`
// bytes of `charset` count. A set that has no Windows number is taken for ASCII.
UINT code_page_for_charset(const char* charset, size_t length);

// The variables that name the locale's character set, in the C library's order of precedence.
struct LocaleVariables {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
};

// The three variables from the environment's entries ("NAME=value", ended by a null entry), in
// one pass; the first entry of a name counts, as getenv would take it.
LocaleVariables locale_variables_of(const char* const* environment);

// The first variable that is set and not empty decides. Its codeset is read from the name
// itself ("en_US.UTF-8@euro"); a name without one ("en_US") is taken for UTF-8, and "C",
// "POSIX" or none for ASCII.
UINT code_page_for_locale(const LocaleVariables& variables);

// What the process's locale gives, learnt on the first call and kept.
UINT locale_code_page();
