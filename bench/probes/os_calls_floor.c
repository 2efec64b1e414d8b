// The floor plus every OS call zero makes on the typical input besides its one read and one
// write, in zero's order: SIGPIPE and SIGXFSZ blocked in one rt_sigprocmask that returns the
// inherited mask; the main thread's stack of 64 MiB mapped readable and writable just below
// the executable, and the one-page tripwire above its signal stack made inaccessible; the
// thread moved onto that stack, where the rest runs and touches its top page, as zero's run
// does; the signal stack at the stack's bottom and the five fault handlers with their
// restorer; and the one CPUID of the vector-unit probe. What zero's own calls cost, without
// the program around them.
#include "../peers/freestanding.h"

enum { sys_mprotect = 125, sys_rt_sigaction = 174, sys_rt_sigprocmask = 175 };
enum { sys_sigaltstack = 186 };
enum { sys_mmap2 = 192 };
enum { sa_siginfo = 4, sa_restorer = 0x04000000, sa_onstack = 0x08000000, sig_block = 0 };
enum { prot_none = 0, prot_read_write = 3, map_private_anonymous_noreserve = 0x4022 };
enum { page_size = 4096 };

// zero's main thread's stack with no limits set, and the signal stack at its bottom, below the
// tripwire.
enum { stack_size = 64 << 20, signal_stack_size = 64 << 10 };

struct kernel_sigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned mask[2];
};

static const int fault_signals[] = {11, 7, 4, 8, 5}; // SEGV, BUS, ILL, FPE, TRAP
static char* stack_base;

static void on_fault(int signal_number, void* info, void* context)
{
    (void)signal_number;
    (void)info;
    (void)context;
}

// As zero's restorer: the kernel's rt_sigreturn, through the interrupt gate.
__asm__(".text\nrestore: movl $173, %eax\nint $0x80\n");
extern void restore(void);

// The executable's first byte, as the linker marks it: zero asks for its stack just below.
extern const char __executable_start[];

// mmap2 takes six arguments; the sixth, the page offset, goes in EBP.
static char* map_stack(unsigned hint)
{
    int result;
    __asm__ volatile("pushl %%ebp\n"
                     "xorl %%ebp, %%ebp\n"
                     "call *%[entry]\n"
                     "popl %%ebp"
                     : "=a"(result)
                     : "a"(sys_mmap2), "b"(hint), "c"(stack_size), "d"(prot_read_write),
                       "S"(map_private_anonymous_noreserve), "D"(-1), [entry] "m"(system_call_entry)
                     : "memory");
    return (char*)result;
}

static void add_signal(unsigned mask[2], int signal_number)
{
    mask[(signal_number - 1) / 32] |= 1u << ((signal_number - 1) % 32);
}

// On the stack of its own, from its top.
__attribute__((noreturn)) static void on_own_stack(void)
{
    struct {
        void* base;
        int flags;
        unsigned size;
    } alternate = {stack_base, 0, signal_stack_size};
    system_call(sys_sigaltstack, (int)&alternate, 0, 0, 0, 0);
    struct kernel_sigaction action = {
        (void*)on_fault, sa_siginfo | sa_onstack | sa_restorer, (void*)restore, {0, 0}};
    for (int i = 0; i < 5; ++i)
        add_signal(action.mask, fault_signals[i]);
    for (int i = 0; i < 5; ++i)
        system_call(sys_rt_sigaction, fault_signals[i], (int)&action, 0, 8, 0);
    unsigned a = 1, b, c = 0, d;
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    read_lines_and_answer(0);
    exit_group(0);
}

void floor_start(unsigned* stack)
{
    find_system_call_entry(stack);
    unsigned writes[2] = {0, 0};
    add_signal(writes, 13); // SIGPIPE
    add_signal(writes, 25); // SIGXFSZ
    unsigned inherited[2] = {0, 0};
    system_call(sys_rt_sigprocmask, sig_block, (int)writes, (int)inherited, 8, 0);
    unsigned image = (unsigned)__executable_start & ~(unsigned)(page_size - 1);
    stack_base = map_stack(image > stack_size ? image - stack_size : 0);
    system_call(sys_mprotect, (int)(stack_base + signal_stack_size), page_size, prot_none, 0, 0);
    // The stack pointer is 16-byte aligned before the call, and the frame chain ends there.
    __asm__ volatile("movl %0, %%esp\n"
                     "xorl %%ebp, %%ebp\n"
                     "call *%1" ::"r"(stack_base + stack_size),
                     "r"(on_own_stack)
                     : "memory");
    __builtin_unreachable();
}
