// The floor plus every OS call zero makes on the typical input besides its one read and one
// write: SIGPIPE and SIGXFSZ ignored, the fault signals unblocked, the main thread's stack
// reserved and committed, the alternate signal stack and the five fault handlers installed,
// the address space reserved, its first 64 KiB committed and a page of them touched, the
// reservation released at the end, and the one CPUID of the vector-unit probe. What zero's own
// calls cost, without the program around them.
#include "../peers/freestanding.h"

enum { sys_munmap = 91, sys_mprotect = 125, sys_rt_sigaction = 174, sys_rt_sigprocmask = 175 };
enum { sys_sigaltstack = 186 };
enum { sys_mmap2 = 192 };
enum { sa_siginfo = 4, sa_restorer = 0x04000000, sa_onstack = 0x08000000, sig_unblock = 1 };
enum { prot_none = 0, prot_read_write = 3, map_private_anonymous_noreserve = 0x4022 };

// What zero is given on a 64-bit kernel with no limits set, and its main thread's stack with
// the guard below it.
enum { reservation_size = 3221225472u, first_commit = 64 << 10 };
enum { stack_size = 64 << 20, stack_guard = 68 << 10 };

struct kernel_sigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned mask[2];
};

static char alternate_stack[65536];
static const int fault_signals[] = {11, 7, 4, 8, 5}; // SEGV, BUS, ILL, FPE, TRAP

static void on_fault(int signal_number) { (void)signal_number; }

// As zero's restorer: the kernel's rt_sigreturn, through the interrupt gate.
__asm__(".text\nrestore: movl $173, %eax\nint $0x80\n");
extern void restore(void);

// mmap2 takes six arguments; the sixth, the page offset, goes in EBP.
static char* reserve_region(unsigned size)
{
    int result;
    __asm__ volatile("pushl %%ebp\n"
                     "xorl %%ebp, %%ebp\n"
                     "call *%[entry]\n"
                     "popl %%ebp"
                     : "=a"(result)
                     : "a"(sys_mmap2), "b"(0), "c"(size), "d"(prot_none),
                       "S"(map_private_anonymous_noreserve), "D"(-1), [entry] "m"(system_call_entry)
                     : "memory");
    return (char*)result;
}

// As zero sets them: with a restorer of its own.
static void set_action(int signal_number, void* handler, unsigned long flags)
{
    struct kernel_sigaction action = {handler, flags | sa_restorer, (void*)restore, {0, 0}};
    if (flags != 0)
        for (int i = 0; i < 5; ++i)
            action.mask[0] |= 1u << (fault_signals[i] - 1);
    system_call(sys_rt_sigaction, signal_number, (int)&action, 0, 8, 0);
}

void floor_start(unsigned* stack)
{
    find_system_call_entry(stack);
    unsigned a = 1, b, c = 0, d;
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    set_action(13, (void*)1, 0); // SIGPIPE ignored
    set_action(25, (void*)1, 0); // SIGXFSZ ignored
    unsigned faults[2] = {0, 0};
    for (int i = 0; i < 5; ++i)
        faults[0] |= 1u << (fault_signals[i] - 1);
    system_call(sys_rt_sigprocmask, sig_unblock, (int)faults, 0, 8, 0);
    char* stack_base = reserve_region(stack_size);
    system_call(sys_mprotect, (int)(stack_base + stack_guard), stack_size - stack_guard,
                prot_read_write, 0, 0);
    struct {
        void* base;
        int flags;
        unsigned size;
    } alternate = {alternate_stack, 0, sizeof alternate_stack};
    system_call(sys_sigaltstack, (int)&alternate, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        set_action(fault_signals[i], (void*)on_fault, sa_siginfo | sa_onstack);
    volatile char* region = reserve_region(reservation_size);
    system_call(sys_mprotect, (int)region, first_commit, prot_read_write, 0, 0);
    region[0] = 1;
    read_lines_and_answer(0);
    system_call(sys_munmap, (int)region, reservation_size, 0, 0, 0);
    exit_group(0);
}
