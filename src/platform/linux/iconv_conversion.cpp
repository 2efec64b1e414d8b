// Conversions through iconv. A converter is opened only when a conversion runs, never at
// start-up: the first iconv_open reads the C library's module configuration.
#include "platform/linux/iconv_conversion.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct CodePageName {
    UINT code_page;
    const char* name;
};

constexpr CodePageName iconv_names[] = {
    {65001, "UTF-8"},   {65000, "UTF-7"},    {20127, "US-ASCII"},  {1200, "UTF-16LE"},
    {1201, "UTF-16BE"}, {12000, "UTF-32LE"}, {12001, "UTF-32BE"},  {20866, "KOI8-R"},
    {21866, "KOI8-U"},  {20932, "EUC-JP"},   {51932, "EUC-JP"},    {51936, "EUC-CN"},
    {51949, "EUC-KR"},  {54936, "GB18030"},  {10000, "MACINTOSH"},
};

struct CachedConverter {
    UINT code_page;
    iconv_t converter;
};

CachedConverter cached_converters[2] = {{0, no_converter}, {0, no_converter}};

// Where the converted bytes go. A count query has no buffer: the bytes pass through scratch
// space and only their number is kept.
struct Output {
    char* buffer;
    size_t capacity;
    size_t produced;
};

// Runs the converter until the input is used up or it stops; 0, or the errno it stopped with.
// A null input flushes the converter's shift state.
int convert_into(Output& output, iconv_t converter, char** input, size_t* input_left)
{
    for (;;) {
        char scratch[256];
        bool counting = output.buffer == nullptr;
        char* next = counting ? scratch : output.buffer + output.produced;
        size_t space = counting ? sizeof scratch : output.capacity - output.produced;
        size_t space_before = space;
        size_t result = iconv(converter, input, input_left, &next, &space);
        output.produced += space_before - space;
        if (result != static_cast<size_t>(-1))
            return 0;
        if (errno != E2BIG || !counting)
            return errno;
    }
}

int put_replacement(Output& output, iconv_t converter, Replacement& replacement)
{
    replacement.used = true;
    if (replacement.through_converter) {
        char* input = const_cast<char*>(replacement.bytes);
        size_t input_left = replacement.size;
        return convert_into(output, converter, &input, &input_left);
    }
    if (output.buffer != nullptr) {
        if (output.capacity - output.produced < replacement.size)
            return E2BIG;
        memcpy(output.buffer + output.produced, replacement.bytes, replacement.size);
    }
    output.produced += replacement.size;
    return 0;
}

ConversionResult result_of(int error_number, const Output& output)
{
    switch (error_number) {
    case 0:
        return {ConversionStatus::done, output.produced, 0};
    case E2BIG:
        return {ConversionStatus::buffer_too_small, output.produced, 0};
    default:
        return {ConversionStatus::failed, output.produced, error_number};
    }
}

// The size in bytes of the UTF-16LE character that starts the input: a surrogate pair, or one
// unit (an unpaired surrogate is a character of its own, which no code page has).
size_t utf16_character_size(const char* input, size_t input_left)
{
    auto unit_at = [input](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(input[at])) |
               static_cast<unsigned>(static_cast<uint8_t>(input[at + 1])) << 8;
    };
    if (input_left < 2)
        return input_left;
    if (input_left >= 4 && unit_at(0) >= 0xD800 && unit_at(0) < 0xDC00 && unit_at(2) >= 0xDC00 &&
        unit_at(2) < 0xE000)
        return 4;
    return 2;
}

} // namespace

IconvName iconv_name_for_code_page(UINT code_page)
{
    IconvName result{};
    for (const CodePageName& entry : iconv_names) {
        if (entry.code_page == code_page) {
            snprintf(result.text, sizeof result.text, "%s", entry.name);
            return result;
        }
    }
    if (code_page >= 28591 && code_page <= 28606)
        snprintf(result.text, sizeof result.text, "ISO-8859-%u", code_page - 28590);
    else
        snprintf(result.text, sizeof result.text, "CP%u", code_page);
    return result;
}

iconv_t converter_for(UINT code_page, ConvertDirection direction)
{
    CachedConverter& cached = cached_converters[direction == ConvertDirection::to_utf16 ? 0 : 1];
    if (cached.converter != no_converter && cached.code_page == code_page)
        return cached.converter;
    IconvName name = iconv_name_for_code_page(code_page);
    iconv_t converter = direction == ConvertDirection::to_utf16 ? iconv_open("UTF-16LE", name.text)
                                                                : iconv_open(name.text, "UTF-16LE");
    if (converter == no_converter)
        return no_converter;
    if (cached.converter != no_converter)
        iconv_close(cached.converter);
    cached = {code_page, converter};
    return converter;
}

ConversionResult run_conversion(iconv_t converter, const char* source, size_t source_size,
                                size_t unit_size, Replacement& replacement, char* buffer,
                                size_t capacity)
{
    Output output{buffer, capacity, 0};
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* input = const_cast<char*>(source);
    size_t input_left = source_size;
    for (;;) {
        int error_number = convert_into(output, converter, &input, &input_left);
        if (error_number == 0)
            break;
        // EINVAL is a character cut off by the end of the source: as invalid as a bad one.
        if (error_number != EILSEQ && error_number != EINVAL)
            return result_of(error_number, output);
        if (replacement.bytes == nullptr)
            return {ConversionStatus::invalid_input, output.produced, 0};
        error_number = put_replacement(output, converter, replacement);
        if (error_number != 0)
            return result_of(error_number, output);
        size_t skipped = unit_size < input_left ? unit_size : input_left;
        input += skipped;
        input_left -= skipped;
    }
    return result_of(convert_into(output, converter, nullptr, nullptr), output);
}

ConversionResult run_conversion_by_character(iconv_t converter, const char* source,
                                             size_t source_size, Replacement& replacement,
                                             char* buffer, size_t capacity)
{
    Output output{buffer, capacity, 0};
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    size_t offset = 0;
    while (offset < source_size) {
        size_t character_size = utf16_character_size(source + offset, source_size - offset);
        char* input = const_cast<char*>(source + offset);
        size_t input_left = character_size;
        // A count query converts into scratch space, enough for any one character.
        char scratch[16];
        bool counting = output.buffer == nullptr;
        char* next = counting ? scratch : output.buffer + output.produced;
        size_t space = counting ? sizeof scratch : output.capacity - output.produced;
        size_t space_before = space;
        size_t result = iconv(converter, &input, &input_left, &next, &space);
        if (result == 0 && input_left == 0) {
            output.produced += space_before - space;
        } else {
            int error_number = result == static_cast<size_t>(-1) ? errno : EILSEQ;
            if (error_number != EILSEQ && error_number != EINVAL)
                return result_of(error_number, output);
            if (replacement.bytes == nullptr)
                return {ConversionStatus::invalid_input, output.produced, 0};
            // Whatever the converter put for it is dropped: only the produced count moves on.
            for (size_t unit = 0; unit < character_size; unit += 2) {
                error_number = put_replacement(output, converter, replacement);
                if (error_number != 0)
                    return result_of(error_number, output);
            }
        }
        offset += character_size;
    }
    return result_of(convert_into(output, converter, nullptr, nullptr), output);
}
