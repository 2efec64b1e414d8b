// The process: its start from the kernel's initial stack, its own stack, its end, and reads of
// its own memory.
#include "platform/linux/process.h"

#include <asm/errno.h>
#include <asm/signal.h>
#include <asm/unistd.h>
#include <initializer_list>
#include <linux/auxvec.h>
#include <linux/mman.h>
#include <linux/uio.h>

#include "platform/linux/last_error.h"
#include "platform/linux/signal_action.h"
#include "platform/linux/system_calls.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer keeps each thread's stack bounds, and must be told that the thread moves to a
// stack of its own, never to return.
extern "C" void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom,
                                               size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old,
                                                size_t* size_old);
#endif

namespace {

const char* const* environment = nullptr;
MainStack stack = {0, 0, 0, false};
bool stack_guard_spent = false;

// What the PE header of zero.exe reserves for the main thread, in whole pages, and the signal
// stack above it. Above the thread's stack the handlers' stack needs no call of its own, and
// leaves the program's zeroed data small: 64 KiB there put the variables after it on pages
// of their own, each one more fault in every run.
constexpr uintptr_t stack_reservation = (67'107'839 + page_size - 1) & ~(page_size - 1);
constexpr uintptr_t reservation_with_signal_stack = stack_reservation + signal_stack_size;
// Below the usable stack: room to report an overflow, committed when the overflow comes, and
// one page that stays without access under it.
constexpr uintptr_t stack_guard_room = 64 * 1024;
constexpr uintptr_t stack_guard = stack_guard_room + page_size;
// Under an address-space limit the reservation shrinks to three quarters of the last size on
// each refusal, as the memory manager's does, down to this; below it the thread keeps the
// kernel's stack.
constexpr uintptr_t smallest_stack_reservation = 256 * 1024;

size_t text_length(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return length;
}

// The kernel copies the executable's file name to the very top of the initial stack, just
// below one pointer's worth of zeros, so the page that ends the name is the mapping's last.
// Without that entry the environment's pointer array, which the kernel also laid out above
// every frame, is a lower bound of it.
uintptr_t initial_stack_top(const uintptr_t* auxiliary_vector)
{
    const char* file_name = nullptr;
    for (const uintptr_t* aux = auxiliary_vector; aux[0] != AT_NULL; aux += 2) {
        if (aux[0] == AT_EXECFN)
            file_name = reinterpret_cast<const char*>(aux[1]);
    }
    uintptr_t top = file_name != nullptr
                        ? reinterpret_cast<uintptr_t>(file_name) + text_length(file_name) + 1
                        : reinterpret_cast<uintptr_t>(environment);
    return (top + page_size - 1) & ~(page_size - 1);
}

// The executable's first byte, as the linker marks it.
extern "C" const char __executable_start[];

// Where the stack is asked for: just below the executable, where Windows puts the main
// thread's stack too. The pages the thread touches first, at the top, then share the page
// tables of the program's own image, where a range the kernel picks high up needs new ones for
// the first page. The address is only a hint: where the range is not free, the kernel places
// the reservation as it would without one.
uintptr_t stack_hint(uintptr_t size)
{
    auto image = reinterpret_cast<uintptr_t>(__executable_start) & ~(page_size - 1);
    return image > size ? image - size : 0;
}

// MAP_NORESERVE keeps the reservation out of the commit charge where the overcommit policy
// allows it, and the kernel gives each page memory when it is first touched: the stack is
// committed as it grows. The guard below is never made accessible until an overflow reaches
// it. Under an address-space limit the first size that fits is all the memory manager could
// have had too, so the stack keeps only the upper half of it: the memory manager, which
// reserves next, steps down to the other half.
bool reserve_main_stack()
{
    bool refused = false;
    for (uintptr_t size = reservation_with_signal_stack; size >= smallest_stack_reservation;
         size = (size / 4 * 3) & ~(page_size - 1), refused = true) {
        long base =
            system_call6(__NR_mmap2, static_cast<long>(stack_hint(size)), static_cast<long>(size),
                         PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (system_call_failed(base))
            continue;
        auto start = static_cast<uintptr_t>(base);
        if (refused) {
            uintptr_t half = (size / 2) & ~(page_size - 1);
            system_call(__NR_munmap, base, static_cast<long>(half));
            start += half;
            size -= half;
        }
        // A data limit or a strict overcommit policy refuses the commit, not the reservation.
        if (system_call(__NR_mprotect, static_cast<long>(start + stack_guard),
                        static_cast<long>(size - stack_guard), PROT_READ | PROT_WRITE) != 0) {
            system_call(__NR_munmap, static_cast<long>(start), static_cast<long>(size));
            continue;
        }
        stack = {start, start + stack_guard, start + size - signal_stack_size, true};
        return true;
    }
    return false;
}

[[noreturn]] void enter_on_main_stack()
{
#if defined(__SANITIZE_ADDRESS__)
    const void* old_bottom;
    size_t old_size;
    __sanitizer_finish_switch_fiber(nullptr, &old_bottom, &old_size);
#endif
    process_entry();
}

// The body starts as though called from a frame at the top: the stack pointer is 16-byte
// aligned before the call, and the frame chain ends there.
[[noreturn]] void switch_to_main_stack()
{
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_start_switch_fiber(nullptr, reinterpret_cast<const void*>(stack.committed),
                                   stack.top - stack.committed);
#endif
    asm volatile("movl %0, %%esp\n\t"
                 "xorl %%ebp, %%ebp\n\t"
                 "call *%1" ::"r"(stack.top),
                 "r"(enter_on_main_stack)
                 : "memory");
    __builtin_unreachable();
}

void set_signals_up()
{
    // Ignoring SIGPIPE turns a write to a pipe without a reader into a failure with EPIPE, and
    // ignoring SIGXFSZ a write beyond the file-size limit into one with EFBIG, which the program
    // reports, where the default actions would end the process without a word.
    KernelSignalAction ignore{};
    ignore.handler = signal_ignore;
    set_kernel_signal_action(SIGPIPE, ignore);
    set_kernel_signal_action(SIGXFSZ, ignore);
    // The signal mask is inherited through exec: a parent that blocks a fault signal would
    // otherwise have the kernel end the process at the first fault, past every handler.
    uint32_t faults[2] = {0, 0};
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        add_to_kernel_mask(faults, signal_number);
    system_call(__NR_rt_sigprocmask, SIG_UNBLOCK, as_argument(faults), 0, sizeof faults);
}

// The end of the executable's text, as the linker marks it: from its first byte to here, its
// own code stays mapped for as long as the process runs.
extern "C" const char etext[];

} // namespace

void start_from_initial_stack(uintptr_t* initial_stack)
{
    auto argument_count = initial_stack[0];
    auto arguments = reinterpret_cast<const char* const*>(initial_stack + 1);
    environment = arguments + argument_count + 1;
    const char* const* entry = environment;
    while (*entry != nullptr)
        ++entry;
    // The kernel puts AT_SYSINFO first, where it gives one.
    auto auxiliary_vector = reinterpret_cast<const uintptr_t*>(entry + 1);
    for (const uintptr_t* aux = auxiliary_vector; aux[0] != AT_NULL; aux += 2) {
        if (aux[0] == AT_SYSINFO) {
            use_kernel_entry(aux[1]);
            break;
        }
    }
    set_signals_up();
    if (reserve_main_stack())
        switch_to_main_stack();
    stack.top = initial_stack_top(auxiliary_vector);
    process_entry();
}

const char* const* process_environment() { return environment; }

const MainStack& main_stack() { return stack; }

void* signal_stack()
{
    static void* own_mapping = nullptr;
    if (stack.own)
        return reinterpret_cast<void*>(stack.top);
    if (own_mapping == nullptr) {
        long base = system_call6(__NR_mmap2, 0, signal_stack_size, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (!system_call_failed(base))
            own_mapping = reinterpret_cast<void*>(base);
    }
    return own_mapping;
}

bool spend_stack_guard()
{
    if (!stack.own || stack_guard_spent)
        return false;
    stack_guard_spent = true;
    uintptr_t room = stack.committed - stack_guard_room;
    if (system_call(__NR_mprotect, static_cast<long>(room), static_cast<long>(stack_guard_room),
                    PROT_READ | PROT_WRITE) != 0)
        return false;
    stack.committed = room;
    return true;
}

void WINAPI ExitProcess(UINT exit_code)
{
    for (;;)
        system_call(__NR_exit_group, static_cast<long>(exit_code));
}

// Windows' own pseudo handle for the current process, which is the invalid handle's value.
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t{-1}); }

// The kernel checks the source range as it copies, so an unmapped address is an EFAULT (or a
// short count up to the first unmapped page) instead of a fault. The process id is asked for
// on each call: a child made by fork has its own. Where the call is refused (a seccomp profile
// forbids it), the executable's own code can still be read directly: that is where a fault
// filter looks at the faulting instruction.
long read_own_memory(const void* address, void* buffer, size_t count)
{
    iovec local{buffer, count};
    iovec remote{const_cast<void*>(address), count};
    long pid = system_call(__NR_getpid);
    long result = system_call6(__NR_process_vm_readv, pid, as_argument(&local), 1,
                               as_argument(&remote), 1, 0);
    if (!system_call_failed(result) || result == -EFAULT)
        return result;
    auto start = reinterpret_cast<uintptr_t>(address);
    auto code_start = reinterpret_cast<uintptr_t>(__executable_start);
    auto code_end = reinterpret_cast<uintptr_t>(etext);
    if (start < code_start || start >= code_end)
        return result;
    size_t available = code_end - start < count ? code_end - start : count;
    auto from = static_cast<const volatile char*>(address);
    auto to = static_cast<char*>(buffer);
    for (size_t i = 0; i < available; ++i)
        to[i] = from[i];
    return static_cast<long>(available);
}

BOOL WINAPI ReadProcessMemory(HANDLE process, const void* address, void* buffer, SIZE_T count,
                              SIZE_T* count_read)
{
    if (count_read != nullptr)
        *count_read = 0;
    if (process != GetCurrentProcess()) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    long result = read_own_memory(address, buffer, count);
    if (system_call_failed(result)) {
        set_last_error_from_result(result, TransferDirection::reading);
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

uintptr_t current_stack_base() { return stack.top; }

void fit_main_stack_to_limits() {}
