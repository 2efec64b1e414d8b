#include "streams/handle_io.h"

DWORD read_from_handle(HANDLE handle, void* destination, DWORD count)
{
    DWORD count_read = 0;
    if (!ReadFile(handle, destination, count, &count_read, nullptr)) {
        DWORD error = GetLastError();
        if (error != ERROR_BROKEN_PIPE)
            map_os_error(error);
        return 0;
    }
    return count_read;
}

// A console in a Unicode code page counts the characters it took rather than the bytes, so
// a short count there is no loss and the write counts as complete.
static bool console_counts_characters(HANDLE handle)
{
    DWORD console_mode;
    if (!GetConsoleMode(handle, &console_mode))
        return false;
    switch (GetConsoleOutputCP()) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001:
        return true;
    default:
        return false;
    }
}

DWORD write_to_handle(HANDLE handle, const void* source, DWORD count)
{
    DWORD count_taken = 0;
    if (!WriteFile(handle, source, count, &count_taken, nullptr)) {
        map_os_error(GetLastError());
        return 0;
    }
    if (static_cast<int32_t>(count_taken) < static_cast<int32_t>(count) &&
        console_counts_characters(handle))
        return count;
    return count_taken;
}
