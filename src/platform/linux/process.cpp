// The process: its start from the kernel's initial stack, its own stack, its end, and reads of
// its own memory.
#include "platform/linux/process.h"

#include <asm/signal.h>
#include <asm/unistd.h>
#include <initializer_list>
#include <linux/auxvec.h>
#include <linux/mman.h>
#include <linux/resource.h>
#include <linux/uio.h>

#include "platform/linux/last_error.h"
#include "platform/linux/signal_action.h"
#include "platform/linux/stack_switch.h"
#include "platform/linux/system_calls.h"

namespace {

const char* const* environment = nullptr;
// The own stack's signal stack, and the smallest on the kernel's. That holds the kernel's
// signal frame (AT_MINSIGSTKSZ gives its size: some 3 KiB with AVX-512's registers, 11 KiB were
// the AMX tiles enabled, which this process never asks for; sigaltstack itself asks 2 KiB, and
// the kernel ends a process whose frame does not fit), the handler's frames, and the report
// after an overflow, which takes less than 4 KiB.
constexpr size_t largest_signal_stack = 64 * 1024;
constexpr size_t smallest_signal_stack = 16 * 1024;
MainStack stack = {0, 0, false, largest_signal_stack};

// The reservation of zero.exe's header in whole pages. The signal stack and the tripwire lie
// inside it, as the guard pages of a Windows thread lie inside its reservation.
constexpr uintptr_t whole_reservation = (main_stack_reservation + page_size - 1) & ~(page_size - 1);
// Under a limit the stack keeps a share of it (share_of_limits), down to this: the signal
// stack, the tripwire and 60 KiB to run on. Below it the thread keeps the kernel's stack.
constexpr uintptr_t smallest_own_stack = 128 * 1024;
// The stack that the start itself must leave the thread below its frame on the kernel's
// stack, and the trim of fit_main_stack_to_limits below the frame of its caller.
constexpr uintptr_t stack_in_use_margin = 16 * 1024;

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

// Under a limit of address space or of data, both of which count the whole stack, the stack
// keeps a sixteenth of the tighter one and leaves the rest to the memory manager.
uintptr_t share_of_limits()
{
    uintptr_t share = whole_reservation;
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit;
        if (system_call(__NR_ugetrlimit, resource, as_argument(&limit)) == 0 &&
            limit.rlim_cur / 16 < share)
            share = (limit.rlim_cur / 16) & ~(page_size - 1);
    }
    return share > smallest_own_stack ? share : smallest_own_stack;
}

// The stack the thread runs on ends at the tripwire, one page without access above the signal
// stack. Everything the report of an overflow needs is there before any fault: the signal
// stack for the handler, and the same room for the thread, which goes on below the tripwire.
bool place_tripwire(uintptr_t base)
{
    return system_call(__NR_mprotect, static_cast<long>(base + stack.signal_stack), page_size,
                       PROT_NONE) == 0;
}

// One mapping, readable and writable from the start: the kernel gives each page memory when it
// is first touched, so the stack is committed as it grows, and MAP_NORESERVE keeps it out of
// the commit charge where the overcommit policy allows. A refusal means a limit: the stack
// then asks for its share of the limits, and for three quarters of the last size on each
// further refusal.
bool reserve_main_stack()
{
    uintptr_t share = 0;
    for (uintptr_t size = whole_reservation; size >= smallest_own_stack;) {
        long base = system_call6(__NR_mmap2, static_cast<long>(stack_hint(size)),
                                 static_cast<long>(size), PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (!system_call_failed(base)) {
            auto start = static_cast<uintptr_t>(base);
            if (!place_tripwire(start)) {
                system_call(__NR_munmap, base, static_cast<long>(size));
                return false;
            }
            stack = {start, start + size, true, largest_signal_stack};
            return true;
        }
        if (share == 0)
            share = share_of_limits();
        uintptr_t smaller = (size / 4 * 3) & ~(page_size - 1);
        size = share < smaller ? share : smaller;
    }
    return false;
}

// On the kernel's stack the signal stack and the tripwire go to the bottom of what the kernel
// mapped of it at exec, which every limit has already counted, so that they need nothing that
// a limit could refuse; the thread's stack then ends at the tripwire, and the signal stack is
// as large as that leaves. mincore fails for a range that is not mapped whole, and, unlike a
// touch, never makes the stack grow.
void place_on_kernel_stack(uintptr_t frame)
{
    constexpr uintptr_t searched = 1024 * 1024;
    uint8_t pages[searched / page_size];
    uintptr_t end = frame & ~(page_size - 1);
    uintptr_t unknown = end - searched;
    uintptr_t mapped = end;
    while (mapped - unknown > page_size) {
        uintptr_t middle = unknown + (((mapped - unknown) / 2) & ~(page_size - 1));
        if (system_call(__NR_mincore, static_cast<long>(middle), static_cast<long>(end - middle),
                        as_argument(pages)) == 0)
            mapped = middle;
        else
            unknown = middle;
    }
    stack.signal_stack = signal_stack_fitting(end - mapped);
    if (stack.signal_stack != 0 && place_tripwire(mapped))
        stack.base = mapped;
}

[[noreturn]] void enter_on_main_stack()
{
    after_switching_stacks();
    process_entry();
}

// The body starts as though called from a frame at the top: the stack pointer is 16-byte
// aligned before the call, and the frame chain ends there.
[[noreturn]] void switch_to_main_stack()
{
    before_switching_stacks(stack.base, stack.top - stack.base);
    asm volatile("movl %0, %%esp\n\t"
                 "xorl %%ebp, %%ebp\n\t"
                 "call *%1" ::"r"(stack.top),
                 "r"(enter_on_main_stack)
                 : "memory");
    __builtin_unreachable();
}

// SIGPIPE would end the process at a write to a pipe without a reader, and SIGXFSZ at one
// beyond the file-size limit, without a word. Blocked, each stays pending, and the write fails
// with EPIPE or EFBIG, which the program reports; the program starts no child that would
// inherit the mask. The same call returns the mask inherited through exec: a parent that
// blocks a fault signal would have the kernel end the process at the first fault, past every
// handler, so those are unblocked, in a second call only then.
void set_signals_up()
{
    uint32_t writes[2] = {0, 0};
    add_to_kernel_mask(writes, SIGPIPE);
    add_to_kernel_mask(writes, SIGXFSZ);
    uint32_t inherited[2] = {0, 0};
    system_call(__NR_rt_sigprocmask, SIG_BLOCK, as_argument(writes), as_argument(inherited),
                sizeof writes);
    uint32_t faults[2] = {0, 0};
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP})
        add_to_kernel_mask(faults, signal_number);
    if ((inherited[0] & faults[0]) != 0 || (inherited[1] & faults[1]) != 0)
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
    place_on_kernel_stack(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    process_entry();
}

const char* const* process_environment() { return environment; }

const MainStack& main_stack() { return stack; }

size_t signal_stack_fitting(uintptr_t room)
{
    if (room < smallest_signal_stack + page_size + stack_in_use_margin)
        return 0;
    uintptr_t fitting = room - page_size - stack_in_use_margin;
    return fitting < largest_signal_stack ? fitting : largest_signal_stack;
}

void use_signal_stack()
{
    stack_t signal_stack{};
    signal_stack.ss_sp = reinterpret_cast<void*>(stack.base);
    signal_stack.ss_size = stack.signal_stack;
    if (stack.base != 0)
        system_call(__NR_sigaltstack, as_argument(&signal_stack), 0);
}

// The stack keeps its top, where the thread runs: what goes back is the bottom of the
// reservation, and the signal stack and the tripwire move up to the new bottom. Never up to
// the frames of the caller, which may call from some depth.
void fit_main_stack_to_limits()
{
    if (!stack.own)
        return;
    uintptr_t base = stack.top - share_of_limits();
    uintptr_t lowest_frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t highest_base =
        ((lowest_frame - stack_in_use_margin) & ~(page_size - 1)) - page_size - stack.signal_stack;
    if (base > highest_base)
        base = highest_base;
    if (base <= stack.base || !place_tripwire(base))
        return;
    uintptr_t given_back = base - stack.base;
    system_call(__NR_munmap, static_cast<long>(stack.base), static_cast<long>(given_back));
    stack.base = base;
    use_signal_stack();
}

// exit_group ends every thread. Where a seccomp profile refuses it, exit still ends this one,
// the only one, and the process with it; where both are refused, the default action of a
// fault: HLT faults outside the kernel, and the kernel takes SIGSEGV's default action for a
// fault even where the signal is blocked.
void WINAPI ExitProcess(UINT exit_code)
{
    system_call(__NR_exit_group, static_cast<long>(exit_code));
    system_call(__NR_exit, static_cast<long>(exit_code));
    KernelSignalAction default_action{};
    set_kernel_signal_action(SIGSEGV, default_action);
    for (;;)
        asm volatile("hlt");
}

// Windows' own pseudo handle for the current process, which is the invalid handle's value.
HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t{-1}); }

// The kernel checks the source range as it copies, so an unmapped address is an EFAULT (or a
// short count up to the first unmapped page) instead of a fault. The process id is asked for
// on each call: a child made by fork has its own. Where the call fails anyway (a seccomp
// profile refuses it, with whatever error it names), the executable's own code, which stays
// mapped for as long as the process runs, is still read directly: that is where a fault filter
// looks at the faulting instruction.
long read_own_memory(const void* address, void* buffer, size_t count)
{
    iovec local{buffer, count};
    iovec remote{const_cast<void*>(address), count};
    long pid = system_call(__NR_getpid);
    long result = system_call6(__NR_process_vm_readv, pid, as_argument(&local), 1,
                               as_argument(&remote), 1, 0);
    if (!system_call_failed(result))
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
