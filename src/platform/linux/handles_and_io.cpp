// The standard handles and the byte transfers over them. A call that fails stores the mapped
// errno as the last error and returns FALSE; one that succeeds leaves the last error alone.
#include <asm/errno.h>
#include <asm/ioctls.h>
#include <asm/poll.h>
#include <asm/unistd.h>
#include <cstdint>

#include "platform/linux/handles.h"
#include "platform/linux/last_error.h"
#include "platform/linux/system_calls.h"

namespace {

constexpr int standard_input = 0;
constexpr int standard_output = 1;
constexpr int standard_error = 2;

// No system call checks the descriptor: a closed one fails its first transfer with EBADF,
// which is what the program would see on Windows too.
int standard_descriptor(DWORD std_handle)
{
    switch (std_handle) {
    case STD_INPUT_HANDLE:
        return standard_input;
    case STD_OUTPUT_HANDLE:
        return standard_output;
    case STD_ERROR_HANDLE:
        return standard_error;
    default:
        return -1;
    }
}

// A descriptor left non-blocking by whoever shares it (a terminal, a pipe set up by the
// parent) would make a transfer fail with EAGAIN where Windows would wait.
bool wait_until_ready(int descriptor, short readiness)
{
    pollfd entry{descriptor, readiness, 0};
    for (;;) {
        long result = system_call(__NR_poll, as_argument(&entry), 1, -1);
        if (result >= 0)
            return true;
        if (result != -EINTR)
            return false;
    }
}

// One transfer (read or write), tried again while a signal interrupted it before it moved
// anything or it would have blocked; the result is the last try's, the kernel's -errno for a
// failure.
long transfer_once(long number, int descriptor, const void* buffer, DWORD count, short readiness)
{
    for (;;) {
        long result =
            system_call(number, descriptor, as_argument(buffer), static_cast<long>(count));
        if (result >= 0)
            return result;
        if (result == -EINTR)
            continue;
        if (result != -EAGAIN || !wait_until_ready(descriptor, readiness))
            return result;
    }
}

bool is_terminal(int descriptor)
{
    // The kernel's struct termios; only whether the request succeeds matters.
    uint32_t settings[9];
    return system_call(__NR_ioctl, descriptor, TCGETS, as_argument(settings)) == 0;
}

} // namespace

HANDLE WINAPI GetStdHandle(DWORD std_handle)
{
    int descriptor = standard_descriptor(std_handle);
    if (descriptor < 0) {
        set_last_error(ERROR_INVALID_HANDLE);
        return INVALID_HANDLE_VALUE;
    }
    return handle_for_descriptor(descriptor);
}

// A read of 0 bytes is the end of the data, on a file as on a pipe whose writer has gone.
// Windows fails the second with ERROR_BROKEN_PIPE; the program takes that and success with 0
// bytes alike as the end, so both are given in the form of the first. A terminal gives 0 bytes
// for each Ctrl-D and waits again on the next read, as a Windows console does; that its end
// is final is the streams' rule, on both targets.
BOOL WINAPI ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* count_read, void* overlapped)
{
    if (count_read != nullptr)
        *count_read = 0;
    if (overlapped != nullptr) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int descriptor = descriptor_for_handle(file);
    long result = transfer_once(__NR_read, descriptor, buffer, count, POLLIN);
    if (result < 0) {
        set_last_error_from_result(result, TransferDirection::reading);
        return FALSE;
    }
    if (count_read != nullptr)
        *count_read = static_cast<DWORD>(result);
    return TRUE;
}

// One write() only: a pipe or a terminal may take fewer bytes than asked, and the program
// decides what a short count means.
BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* count_written,
                      void* overlapped)
{
    if (count_written != nullptr)
        *count_written = 0;
    if (overlapped != nullptr) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int descriptor = descriptor_for_handle(file);
    long result = transfer_once(__NR_write, descriptor, buffer, count, POLLOUT);
    if (result < 0) {
        set_last_error_from_result(result, TransferDirection::writing);
        return FALSE;
    }
    if (count_written != nullptr)
        *count_written = static_cast<DWORD>(result);
    return TRUE;
}

// Windows refuses anything that is not a console with ERROR_INVALID_HANDLE, whatever isatty's
// reason was. The mode reported is a console's default for output; the program asks only
// whether the call succeeds.
BOOL WINAPI GetConsoleMode(HANDLE console, DWORD* mode)
{
    constexpr DWORD processed_wrapping_output = 0x3;
    if (!is_terminal(descriptor_for_handle(console))) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (mode != nullptr)
        *mode = processed_wrapping_output;
    return TRUE;
}
