// Moving bytes between a buffer and an OS handle. Failures go through map_os_error into
// io_result; the callers see only the count moved.
#pragma once

#include "platform/platform.h"

// The count read; 0 at the end of the data or after a failure. A broken pipe is the end of
// the data, not a failure.
DWORD read_from_handle(HANDLE handle, void* destination, DWORD count);

// The count the handle took; 0 after a failure.
DWORD write_to_handle(HANDLE handle, const void* source, DWORD count);

// Stores the io_result code for an OS error number as GetLastError gives it.
void map_os_error(DWORD os_error);
