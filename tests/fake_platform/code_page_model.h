// The fake's model of the national-language conversions: UTF-8 (65001), Windows-1252,
// OEM 437 and Latin-1 (28591), each to and from UTF-16, with Win32's replacements; and, to
// UTF-16 only, the double-byte structure of Shift-JIS (932) with its hiragana.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The bytes as UTF-16; invalid UTF-8 becomes U+FFFD. Nothing for a code page the model lacks.
std::optional<std::u16string> decode_code_page(uint32_t code_page, std::string_view bytes);

struct EncodedText {
    std::string bytes;
    bool used_default = false; // a character the code page lacks was replaced
};

// The UTF-16 text in the code page; a character the code page lacks becomes the default
// character, a lone surrogate in UTF-8 becomes U+FFFD. Nothing for a code page the model lacks.
std::optional<EncodedText> encode_code_page(uint32_t code_page, std::u16string_view units,
                                            char default_char);
