// Moving bytes between a buffer and an OS handle. The transfers only report what happened;
// the hooks decide what it means for io_result.
#pragma once

#include "platform/platform.h"

// What one transfer did: the count moved, and whether the OS call failed, with the error it
// gave then. The count is 0 after a failure.
struct HandleTransfer {
    DWORD count;
    bool failed;
    DWORD os_error;
};

// One ReadFile; the count is 0 also at the end of the data.
HandleTransfer read_from_handle(HANDLE handle, void* destination, DWORD count);

// One WriteFile; the count is what the handle took.
HandleTransfer write_to_handle(HANDLE handle, const void* source, DWORD count);

// Stores the io_result code for an OS error number as GetLastError gives it.
void map_os_error(DWORD os_error);
