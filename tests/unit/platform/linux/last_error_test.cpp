/*
 * Checks how errno values become Win32 error numbers and that GetLastError gives the value stored
 * last. Each table row is tried for a read and for a write, because EFBIG and EIO give a different
 * number for each direction.
 */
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
    {ENXIO, 433, 433, "a device that has gone: no such device"},
    {EPIPE, 233, 233, "a pipe without its other end is not connected"},
    {EFBIG, 31, 112, "a general failure on a read; a file-size limit is met like a full disk"},
    {ENOMEM, 31, 31, "no memory in a transfer is a general failure, as Wine gives it"},
    {EFAULT, 998, 998, "an address the kernel cannot reach is an invalid access"},
    {EIO, 21, 29, "an I/O error: a device not ready on the way in, a write fault on the way out"},
    {ETIMEDOUT, 31, 31, "anything else is a general failure"},
    {EAGAIN, 31, 31, "the transfers retry EAGAIN, so one that gets here is a general failure"},
    {0, 31, 31, "no errno at all is no success either"},
};

TEST(Win32ErrorFromErrno, MapsTheTableAndAllElseTo31)
{
    for (const ErrnoCase& c : errno_cases) {
        // strerrorname_np gives null for a number without a name, and a std::string must not be
        // built from null, so "0" takes its place.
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
    // Takes a negated errno, as a raw system call returns it: -EPIPE on a write becomes 233 and
    // replaces the value stored above.
    set_last_error_from_result(-EPIPE, TransferDirection::writing);
    EXPECT_EQ(GetLastError(), 233u);
}

} // namespace
