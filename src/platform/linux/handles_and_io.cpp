// The standard handles and the byte transfers over them. A call that fails stores the mapped
// errno as the last error and returns FALSE; one that succeeds leaves the last error alone.
// The program passes every transfer a count to fill and no OVERLAPPED, as a synchronous
// handle needs.
#include <asm/errno.h>
#include <asm/ioctls.h>
#include <asm/poll.h>
#include <asm/termbits.h>
#include <asm/unistd.h>

#include "platform/linux/handles.h"
#include "platform/linux/last_error.h"
#include "platform/linux/system_calls.h"

namespace {

// A descriptor left non-blocking by whoever shares it (a terminal, a pipe set up by the
// parent) would make a transfer fail with EAGAIN where Windows would wait.
bool wait_until_ready(int descriptor, short readiness)
{
    pollfd entry{descriptor, readiness, 0};
    for (;;) {
        long result = system_call(__NR_poll, as_argument(&entry), 1, -1);
        if (result != -EINTR)
            return result >= 0;
    }
}

// One read or write, made again while a signal interrupted it before it moved anything or the
// descriptor was not ready. One that moved bytes is not repeated for the rest: a pipe or a
// terminal may take or give fewer than asked, and the program decides what a short count
// means.
BOOL transfer(TransferDirection direction, HANDLE file, const void* buffer, DWORD count,
              DWORD* count_moved)
{
    bool reading = direction == TransferDirection::reading;
    int descriptor = descriptor_for_handle(file);
    long result;
    do {
        result = system_call(reading ? __NR_read : __NR_write, descriptor, as_argument(buffer),
                             static_cast<long>(count));
    } while (result == -EINTR ||
             (result == -EAGAIN && wait_until_ready(descriptor, reading ? POLLIN : POLLOUT)));
    *count_moved = result < 0 ? 0 : static_cast<DWORD>(result);
    if (result >= 0)
        return TRUE;
    set_last_error_from_result(result, direction);
    return FALSE;
}

} // namespace

// No system call checks the descriptor: a closed one fails its first transfer with EBADF,
// which is what the program would see on Windows too.
HANDLE WINAPI GetStdHandle(DWORD std_handle)
{
    if (std_handle != STD_INPUT_HANDLE && std_handle != STD_OUTPUT_HANDLE &&
        std_handle != STD_ERROR_HANDLE) {
        set_last_error(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    // -10, -11 and -12 stand for descriptors 0, 1 and 2.
    return handle_for_descriptor(static_cast<int>(STD_INPUT_HANDLE - std_handle));
}

// A read of 0 bytes is the end of the data, on a file as on a pipe whose writer has gone.
// Windows fails the second with ERROR_BROKEN_PIPE; the program takes that and success with 0
// bytes alike as the end, so both are given in the form of the first. A terminal gives 0 bytes
// for each Ctrl-D and waits again on the next read, as a Windows console does; that its end
// is final is the streams' rule, on both targets.
BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* count_read, void*)
{
    return transfer(TransferDirection::reading, file, buffer, count, count_read);
}

BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* count_written, void*)
{
    return transfer(TransferDirection::writing, file, buffer, count, count_written);
}

// Windows refuses anything that is not a console with ERROR_INVALID_HANDLE, whatever the
// kernel's reason was. The mode reported is a console's default for output; the program asks
// only whether the call succeeds.
BOOL WINAPI GetConsoleMode(HANDLE console, DWORD* mode)
{
    termios settings; // the kernel's own record, which TCGETS fills
    int descriptor = descriptor_for_handle(console);
    if (system_call(__NR_ioctl, descriptor, TCGETS, as_argument(&settings)) != 0) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *mode = 0x3; // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT
    return TRUE;
}
