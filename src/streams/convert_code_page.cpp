#include <cstring>

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "platform/platform.h"
#include "streams/code_pages.h"

uint16_t resolve_code_page(uint16_t code_page)
{
    switch (code_page) {
    case code_page_default:
        return stream_process_state.default_code_page;
    case code_page_oem:
        return static_cast<uint16_t>(GetOEMCP());
    default:
        return code_page;
    }
}

// The UTF-16 form between the two conversions; released by the cleanup code.
struct WideText {
    WCHAR* units = nullptr;
    int count = 0;
};

static void release_wide_text(WideText& wide)
{
    if (wide.units != nullptr)
        release_memory(wide.units);
    wide.units = nullptr;
}

// Each conversion asks for the count first, so that the storage is exactly as large as the
// converted text.
static void decode_into(const TextString& source, uint16_t source_page, WideText& wide)
{
    // MB_PRECOMPOSED is refused together with UTF-8.
    DWORD flags = source_page == CP_UTF8 ? 0 : MB_PRECOMPOSED;
    auto bytes = reinterpret_cast<const char*>(text_bytes(source));
    int count = MultiByteToWideChar(source_page, flags, bytes, text_length(source), nullptr, 0);
    if (count <= 0)
        return;
    wide.units = static_cast<WCHAR*>(allocate_memory(static_cast<size_t>(count) * sizeof(WCHAR)));
    wide.count =
        MultiByteToWideChar(source_page, flags, bytes, text_length(source), wide.units, count);
}

static void encode_into(const WideText& wide, uint16_t target_page, TextString& result)
{
    if (wide.count <= 0)
        return;
    int count =
        WideCharToMultiByte(target_page, 0, wide.units, wide.count, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return;
    auto bytes = reinterpret_cast<char*>(reserve_text(result, count));
    count =
        WideCharToMultiByte(target_page, 0, wide.units, wide.count, bytes, count, nullptr, nullptr);
    set_text_length(result, count > 0 ? count : 0);
    tag_text(result, target_page);
}

void convert_code_page(const TextString& source, uint16_t target, TextString& result)
{
    result = {};
    if (text_length(source) == 0)
        return;
    uint16_t target_page = resolve_code_page(target);
    uint16_t source_page = resolve_code_page(text_code_page(source));
    if (source_page == target_page) {
        // Already in the target's code page under the target's tag: the value is the same, so
        // it is shared rather than copied, which spares a long line its second copy.
        if (text_code_page(source) == target_page) {
            assign_text(result, source);
            return;
        }
        int32_t length = text_length(source);
        memcpy(reserve_text(result, length), text_bytes(source), static_cast<size_t>(length));
        set_text_length(result, length);
        tag_text(result, target_page);
        return;
    }

    WideText wide;
    CleanupFrame frame;
    bool resumed = CLEANUP_FRAME_RESUMED(frame);
    if (!resumed) {
        push_cleanup_frame(frame);
        decode_into(source, source_page, wide);
        encode_into(wide, target_page, result);
    }
    pop_cleanup_frame();
    release_wide_text(wide);
    if (resumed)
        continue_unwind();
}
