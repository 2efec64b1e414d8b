#include <cerrno>
#include <gtest/gtest.h>
#include <string>

#include "platform/linux/last_error.h"

namespace {

struct ErrnoCase {
    int error_number;
    DWORD on_read;
    DWORD on_write;
    const char* why;
};

const ErrnoCase errno_cases[] = {
    {EBADF, 6, 6, "a closed descriptor is an invalid handle"},
    {EISDIR, 1, 1, "reading a directory is an invalid function"},
    {ENOENT, 2, 2, "a file that has gone is a file not found"},
    {ENXIO, 2, 2, "a device that has gone is a file not found too"},
    {EPIPE, 232, 232, "a pipe without a reader: the pipe is being closed"},
    {ECONNRESET, 233, 233, "a peer that reset the connection: the pipe is not connected"},
    {ENOSPC, 112, 112, "a full device is a full disk"},
    {EFBIG, 112, 112, "a file-size limit is met like a full disk"},
    {EACCES, 5, 5, "access denied"},
    {EPERM, 5, 5, "an operation not permitted is access denied too"},
    {EROFS, 5, 5, "a read-only file system denies access"},
    {EINVAL, 87, 87, "an invalid argument is an invalid parameter"},
    {EFAULT, 998, 998, "an address the kernel cannot reach is an invalid access"},
    {ENOMEM, 8, 8, "not enough memory"},
    {EIO, 21, 29, "an I/O error: a device not ready on the way in, a write fault on the way out"},
    {ETIMEDOUT, 31, 31, "anything else is a general failure"},
    {EAGAIN, 31, 31, "the transfers retry EAGAIN, so one that gets here is a general failure"},
    {0, 31, 31, "no errno at all is no success either"},
};

TEST(Win32ErrorFromErrno, MapsTheTableAndAllElseTo31)
{
    for (const ErrnoCase& c : errno_cases) {
        SCOPED_TRACE(
            std::string(strerrorname_np(c.error_number) ? strerrorname_np(c.error_number) : "0") +
            ": " + c.why);
        EXPECT_EQ(win32_error_from_errno(c.error_number, TransferDirection::reading), c.on_read);
        EXPECT_EQ(win32_error_from_errno(c.error_number, TransferDirection::writing), c.on_write);
    }
}

TEST(GetLastError, GivesWhatWasStoredLast)
{
    set_last_error(0xdeadbeef);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    set_last_error_from_result(-EPIPE, TransferDirection::writing);
    EXPECT_EQ(GetLastError(), 232u);
}

} // namespace
