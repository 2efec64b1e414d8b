// The one place that keeps the emulated last error, and its one errno table. A successful
// call leaves the last error as it was, as KERNEL32's calls do. The table is keyed by the
// kernel's own error numbers, which a failed system call returns negated.
#include "platform/linux/last_error.h"

#include <asm/errno.h>

namespace {

struct ErrnoMapping {
    int error_number;
    DWORD on_read;
    DWORD on_write;
};

// On a read, the error Wine gives for the same errno, as the end-to-end suite measures it by
// failing the first read of both executables with each errno; every errno not listed is
// ERROR_GEN_FAILURE under Wine too. EFAULT is the port's choice: Wine reads again. The write
// column is not measured, since every failed write ends as 101: it keeps the read's error, but
// a file-size limit is a full disk and an I/O error a write fault. README.md beside this file
// says more.
constexpr ErrnoMapping errno_mappings[] = {
    {EBADF, ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
    {EISDIR, ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION},
    {ESPIPE, ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION},
    {ENOENT, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
    {ENXIO, ERROR_NO_SUCH_DEVICE, ERROR_NO_SUCH_DEVICE},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES, ERROR_TOO_MANY_OPEN_FILES},
    {EPIPE, ERROR_PIPE_NOT_CONNECTED, ERROR_PIPE_NOT_CONNECTED},
    {ECONNRESET, ERROR_PIPE_NOT_CONNECTED, ERROR_PIPE_NOT_CONNECTED},
    {ENOSPC, ERROR_DISK_FULL, ERROR_DISK_FULL},
    {EFBIG, ERROR_GEN_FAILURE, ERROR_DISK_FULL},
    {EACCES, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY, ERROR_BUSY},
    {ENOTTY, ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME, ERROR_CANT_RESOLVE_FILENAME},
    {ETIME, ERROR_SEM_TIMEOUT, ERROR_SEM_TIMEOUT},
    {EINVAL, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_NOACCESS, ERROR_NOACCESS},
    {ENOMEDIUM, ERROR_NOT_READY, ERROR_NOT_READY},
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
