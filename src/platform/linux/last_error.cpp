// The one place that keeps the emulated last error, and its one errno table. A successful
// call leaves the last error as it was, as KERNEL32's calls do. The table is keyed by the
// kernel's own error numbers, which a failed system call returns negated.
#include "platform/linux/last_error.h"

#include <asm/errno.h>

namespace {

constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;
constexpr DWORD ERROR_NOACCESS = 998;

struct ErrnoMapping {
    int error_number;
    DWORD on_read;
    DWORD on_write;
};

// The error Windows, and Wine in its place, gives for the same condition; README.md beside
// this file says where each row comes from.
constexpr ErrnoMapping errno_mappings[] = {
    {EBADF, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {EISDIR, ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION},
    {ENOENT, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {ENXIO, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {EPIPE, ERROR_NO_DATA, ERROR_NO_DATA},
    {ECONNRESET, ERROR_PIPE_NOT_CONNECTED, ERROR_PIPE_NOT_CONNECTED},
    {ENOSPC, ERROR_DISK_FULL, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL, ERROR_DISK_FULL},
    {EACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_NOACCESS, ERROR_NOACCESS},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_NOT_READY, ERROR_WRITE_FAULT},
};

// The program has one thread, so one cell serves as the thread's last error.
DWORD last_error = 0;

} // namespace

DWORD win32_error_from_errno(int error_number, TransferDirection direction)
{
    for (const ErrnoMapping& mapping : errno_mappings) {
        if (mapping.error_number == error_number)
            return direction == TransferDirection::reading ? mapping.on_read : mapping.on_write;
    }
    return ERROR_GEN_FAILURE;
}

void set_last_error(DWORD error) { last_error = error; }

void set_last_error_from_result(long result, TransferDirection direction)
{
    last_error = win32_error_from_errno(static_cast<int>(-result), direction);
}

DWORD WINAPI GetLastError() { return last_error; }
