// The process: its start, its end, its own memory and stack. ReadProcessMemory fails with an
// error on memory that is not mapped, and never faults.
#include <cstring>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/linux/last_error.h"
#include "platform/linux/signal_action.h"

namespace {

// The kernel copies the executable's file name to the very top of the initial stack, just
// below one pointer's worth of zeros, so the page that ends the name is the mapping's last.
// Without that entry (kernels before 2.6.26) the environment's pointer array, which the kernel
// also laid out on the stack above the first frame, is a lower bound above every frame of the
// program: nothing here ever replaces the environment.
uintptr_t find_stack_base()
{
    auto page_size = static_cast<uintptr_t>(getauxval(AT_PAGESZ));
    if (page_size == 0)
        page_size = 4096;
    uintptr_t top;
    if (auto file_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
        top = reinterpret_cast<uintptr_t>(file_name) + strlen(file_name) + 1;
    else
        top = reinterpret_cast<uintptr_t>(environ);
    return (top + page_size - 1) & ~(page_size - 1);
}

} // namespace

// Ignoring SIGPIPE turns a write to a pipe without a reader into a failure with EPIPE, and
// ignoring SIGXFSZ a write beyond the file-size limit into one with EFBIG, which the program
// reports, where the default actions would end the process without a word.
int main()
{
    KernelSignalAction ignore{};
    ignore.handler = SIG_IGN;
    set_kernel_signal_action(SIGPIPE, ignore);
    set_kernel_signal_action(SIGXFSZ, ignore);
    process_entry();
}

void WINAPI ExitProcess(UINT exit_code) { _exit(static_cast<int>(exit_code)); }

// Windows' own pseudo handle for the current process, which is the invalid handle's value.
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t{-1}); }

// The kernel checks the source range as it copies, so an unmapped address is an EFAULT (or a
// short count up to the first unmapped page) instead of a fault. The process id is asked for
// on each call: a child made by fork has its own.
BOOL WINAPI ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T count,
                              SIZE_T* count_read)
{
    if (count_read != nullptr)
        *count_read = 0;
    if (process != GetCurrentProcess()) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    iovec local{buffer, count};
    iovec remote{const_cast<void*>(address), count};
    ssize_t result = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (result < 0) {
        set_last_error_from_errno(TransferDirection::reading);
        return FALSE;
    }
    if (count_read != nullptr)
        *count_read = static_cast<SIZE_T>(result);
    if (static_cast<SIZE_T>(result) < count) {
        set_last_error(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    return TRUE;
}

uintptr_t current_stack_base()
{
    static uintptr_t stack_base = 0;
    if (stack_base == 0)
        stack_base = find_stack_base();
    return stack_base;
}
