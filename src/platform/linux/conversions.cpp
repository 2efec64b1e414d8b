// MultiByteToWideChar and WideCharToMultiByte with Win32's argument rules over iconv. A call
// that fails returns 0 with the reason as the last error; no partial count is ever returned.
#include <cstring>

#include "platform/linux/code_pages.h"
#include "platform/linux/iconv_conversion.h"
#include "platform/linux/last_error.h"

namespace {

constexpr DWORD MB_COMPOSITE = 0x2;
constexpr DWORD MB_USEGLYPHCHARS = 0x4;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

constexpr DWORD WC_DISCARDNS = 0x10;
constexpr DWORD WC_SEPCHARS = 0x20;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT code_page_utf7 = 65000;
constexpr UINT code_page_gb18030 = 54936;

const char utf16_replacement_character[] = {'\xFD', '\xFF'};

UINT resolve_code_page(UINT code_page)
{
    switch (code_page) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return GetACP();
    case CP_OEMCP:
        return GetOEMCP();
    case CP_MACCP:
        return 10000;
    default:
        return code_page;
    }
}

// Windows takes no flag but the invalid-input one with UTF-8 and GB18030, none at all with
// UTF-7, and never precomposed and composite at once. The flags about composition and glyphs
// are accepted and have no effect here: text is converted as it comes.
bool decode_flags_allowed(UINT code_page, DWORD flags)
{
    if (code_page == CP_UTF8 || code_page == code_page_gb18030)
        return (flags & ~MB_ERR_INVALID_CHARS) == 0;
    if (code_page == code_page_utf7)
        return flags == 0;
    constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
    return (flags & ~known) == 0 &&
           (flags & (MB_PRECOMPOSED | MB_COMPOSITE)) != (MB_PRECOMPOSED | MB_COMPOSITE);
}

bool encode_flags_allowed(UINT code_page, DWORD flags)
{
    if (code_page == CP_UTF8 || code_page == code_page_gb18030)
        return (flags & ~WC_ERR_INVALID_CHARS) == 0;
    if (code_page == code_page_utf7)
        return flags == 0;
    constexpr DWORD known =
        WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
    return (flags & ~known) == 0;
}

// The count of a source given as -1: up to and with its terminating zero unit.
template <typename Unit> size_t terminated_length(const Unit* source)
{
    size_t length = 0;
    while (source[length] != 0)
        ++length;
    return length + 1;
}

int fail(DWORD error)
{
    set_last_error(error);
    return 0;
}

// The arguments every code page checks in the same way.
bool arguments_valid(const void* source, int source_count, const void* target, int target_count)
{
    return source != nullptr && source_count != 0 && source_count >= -1 && target_count >= 0 &&
           !(target_count > 0 && (target == nullptr || target == source));
}

// The count the caller receives, or 0 with the reason in the last error.
int finish(const ConversionResult& result, size_t unit_size)
{
    switch (result.status) {
    case ConversionStatus::done:
        return static_cast<int>(result.bytes_produced / unit_size);
    case ConversionStatus::buffer_too_small:
        return fail(ERROR_INSUFFICIENT_BUFFER);
    case ConversionStatus::invalid_input:
        return fail(ERROR_NO_UNICODE_TRANSLATION);
    case ConversionStatus::failed:
        return fail(win32_error_from_errno(result.error_number, TransferDirection::reading));
    }
    return 0;
}

iconv_t open_converter(UINT code_page, ConvertDirection direction)
{
    iconv_t converter = converter_for(code_page, direction);
    // iconv says EINVAL for a code page it does not know; Windows says ERROR_INVALID_PARAMETER.
    if (converter == no_converter)
        set_last_error_from_errno(TransferDirection::reading);
    return converter;
}

} // namespace

// Each byte that is no character of the code page becomes U+FFFD, unless the caller asks for
// such input to fail the call.
int WINAPI MultiByteToWideChar(UINT code_page, DWORD flags, const char* source, int source_count,
                               WCHAR* target, int target_count)
{
    if (!arguments_valid(source, source_count, target, target_count))
        return fail(ERROR_INVALID_PARAMETER);
    code_page = resolve_code_page(code_page);
    if (!decode_flags_allowed(code_page, flags))
        return fail(ERROR_INVALID_FLAGS);
    iconv_t converter = open_converter(code_page, ConvertDirection::to_utf16);
    if (converter == no_converter)
        return 0;
    size_t source_size =
        source_count == -1 ? terminated_length(source) : static_cast<size_t>(source_count);
    Replacement replacement{utf16_replacement_character, sizeof utf16_replacement_character, false,
                            false};
    if ((flags & MB_ERR_INVALID_CHARS) != 0)
        replacement.bytes = nullptr;
    ConversionResult result =
        run_conversion(converter, source, source_size, 1, replacement,
                       target_count == 0 ? nullptr : reinterpret_cast<char*>(target),
                       static_cast<size_t>(target_count) * sizeof(WCHAR));
    return finish(result, sizeof(WCHAR));
}

// A character that the code page lacks becomes the default character ('?' unless the caller
// gives one). A Unicode code page lacks none; there an unpaired surrogate becomes U+FFFD.
int WINAPI WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* source, int source_count,
                               char* target, int target_count, const char* default_char,
                               BOOL* used_default_char)
{
    if (used_default_char != nullptr)
        *used_default_char = FALSE;
    if (!arguments_valid(source, source_count, target, target_count))
        return fail(ERROR_INVALID_PARAMETER);
    code_page = resolve_code_page(code_page);
    if (!encode_flags_allowed(code_page, flags))
        return fail(ERROR_INVALID_FLAGS);
    bool unicode_target = is_unicode_code_page(code_page);
    if (unicode_target && (default_char != nullptr || used_default_char != nullptr))
        return fail(ERROR_INVALID_PARAMETER);
    iconv_t converter = open_converter(code_page, ConvertDirection::from_utf16);
    if (converter == no_converter)
        return 0;
    size_t source_size =
        (source_count == -1 ? terminated_length(source) : static_cast<size_t>(source_count)) *
        sizeof(WCHAR);
    Replacement replacement{"?", 1, false, false};
    if (unicode_target)
        replacement = {utf16_replacement_character, sizeof utf16_replacement_character, true,
                       false};
    else if (default_char != nullptr)
        replacement = {default_char, strlen(default_char), false, false};
    if ((flags & WC_ERR_INVALID_CHARS) != 0)
        replacement.bytes = nullptr;
    auto source_bytes = reinterpret_cast<const char*>(source);
    char* buffer = target_count == 0 ? nullptr : target;
    ConversionResult result =
        unicode_target
            ? run_conversion(converter, source_bytes, source_size, sizeof(WCHAR), replacement,
                             buffer, static_cast<size_t>(target_count))
            : run_conversion_by_character(converter, source_bytes, source_size, replacement, buffer,
                                          static_cast<size_t>(target_count));
    int count = finish(result, 1);
    if (count > 0 && used_default_char != nullptr)
        *used_default_char = replacement.used ? TRUE : FALSE;
    return count;
}
