// GetCPInfo: what Windows tells of the code pages the emulation converts. The double-byte
// pages give their lead-byte ranges where the program may rely on them; the other multi-byte
// pages give none, so their text is never cut. Every page not named here has one byte a
// character.
#include "platform/linux/last_error.h"

namespace {

struct CodePageShape {
    UINT code_page;
    UINT max_char_size;
    uint8_t lead_bytes[6]; // pairs of first and last lead byte, ended by a zero pair
};

constexpr CodePageShape multi_byte_pages[] = {
    {932, 2, {0x81, 0x9F, 0xE0, 0xFC}},
    {936, 2, {0x81, 0xFE}},
    {949, 2, {0x81, 0xFE}},
    {950, 2, {0x81, 0xFE}},
    {1361, 2, {0x84, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9}},
    {10001, 2, {}},
    {10002, 2, {}},
    {10003, 2, {}},
    {10008, 2, {}},
    {20000, 2, {}},
    {20001, 2, {}},
    {20002, 2, {}},
    {20003, 2, {}},
    {20004, 2, {}},
    {20005, 2, {}},
    {20261, 2, {}},
    {20932, 3, {}},
    {20936, 2, {}},
    {20949, 2, {}},
    {50220, 5, {}},
    {50221, 5, {}},
    {50222, 5, {}},
    {50225, 5, {}},
    {50227, 5, {}},
    {50229, 5, {}},
    {51949, 2, {0xA1, 0xFE}},
    {52936, 5, {}},
    {54936, 4, {}},
    {65000, 5, {}},
    {65001, 4, {}},
};

} // namespace

BOOL WINAPI GetCPInfo(UINT code_page, CPINFO* info)
{
    if (info == nullptr) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *info = {1, {'?', 0}, {}};
    for (const CodePageShape& shape : multi_byte_pages) {
        if (shape.code_page == code_page) {
            info->MaxCharSize = shape.max_char_size;
            for (size_t i = 0; i < sizeof shape.lead_bytes; ++i)
                info->LeadByte[i] = shape.lead_bytes[i];
        }
    }
    return TRUE;
}
