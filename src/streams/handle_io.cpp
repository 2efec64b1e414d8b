#include "streams/handle_io.h"

HandleTransfer read_from_handle(HANDLE handle, void* destination, DWORD count)
{
    DWORD count_read = 0;
    if (!ReadFile(handle, destination, count, &count_read, nullptr))
        return {0, true, GetLastError()};
    return {count_read, false, 0};
}

// A console in a Unicode code page counts the characters it took rather than the bytes, so
// a short count there is no loss and the write counts as complete.
static bool console_counts_characters(HANDLE handle)
{
    DWORD console_mode;
    if (!GetConsoleMode(handle, &console_mode))
        return false;
    return is_unicode_code_page(GetConsoleOutputCP());
}

HandleTransfer write_to_handle(HANDLE handle, const void* source, DWORD count)
{
    DWORD count_taken = 0;
    if (!WriteFile(handle, source, count, &count_taken, nullptr))
        return {0, true, GetLastError()};
    if (static_cast<int32_t>(count_taken) < static_cast<int32_t>(count) &&
        console_counts_characters(handle))
        return {count, false, 0};
    return {count_taken, false, 0};
}
