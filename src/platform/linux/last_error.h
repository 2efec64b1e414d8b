// The emulated last error of the calling thread, the one conversion from errno to the Win32
// error number that GetLastError returns, and the two values of a BOOL.
#pragma once

#include "platform/platform.h"

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// The way the failed call moved data: an EIO on the way in is a device that is not ready, as a
// terminal read from the background gives under Wine, and a write fault on the way out.
enum class TransferDirection { reading, writing };

DWORD win32_error_from_errno(int error_number, TransferDirection direction);

// The only two writers of the last error. The second takes a failed system call's result, the
// kernel's -errno.
void set_last_error(DWORD error);
void set_last_error_from_result(long result, TransferDirection direction);
