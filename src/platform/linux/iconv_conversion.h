// The iconv machinery behind MultiByteToWideChar and WideCharToMultiByte: the code pages'
// iconv names, the cached converters, and one conversion run with Win32's replacement rules.
#pragma once

#include <iconv.h>

#include "platform/platform.h"

struct IconvName {
    char text[16];
};

// The name under which iconv knows a Windows code page; "CP<n>" for those iconv names so.
IconvName iconv_name_for_code_page(UINT code_page);

enum class ConvertDirection { to_utf16, from_utf16 };

inline iconv_t const no_converter = reinterpret_cast<iconv_t>(intptr_t{-1});

// A converter between the code page and UTF-16LE, opened on first use and kept until another
// code page is asked for in the same direction. no_converter when iconv knows no such code
// page; errno then says why.
iconv_t converter_for(UINT code_page, ConvertDirection direction);

// What stands in for one character the converter cannot take: a fixed byte string already in
// the target's form, or one UTF-16LE character passed through the converter (for a Unicode
// target), or nothing: then the run fails.
struct Replacement {
    const char* bytes;
    size_t size;
    bool through_converter;
    bool used;
};

enum class ConversionStatus { done, buffer_too_small, invalid_input, failed };

struct ConversionResult {
    ConversionStatus status;
    size_t bytes_produced; // what the whole output needs when the buffer is none
    int error_number;      // errno after ConversionStatus::failed
};

// Converts all of the source. Each character the converter refuses is replaced and skipped as
// `unit_size` bytes (one invalid byte, or one UTF-16 unit), or ends the run when the
// replacement is none. With no buffer only the count is made.
ConversionResult run_conversion(iconv_t converter, const char* source, size_t source_size,
                                size_t unit_size, Replacement& replacement, char* buffer,
                                size_t capacity);

// The same from UTF-16 into a code page that lacks characters, one character at a time: a
// character the converter refuses, or stands a substitute of its own in for and only counts
// (musl puts '*'), is replaced once for each of its UTF-16 units.
ConversionResult run_conversion_by_character(iconv_t converter, const char* source,
                                             size_t source_size, Replacement& replacement,
                                             char* buffer, size_t capacity);
