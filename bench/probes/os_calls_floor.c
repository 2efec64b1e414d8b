// The floor plus every OS call zero makes on the typical input besides its one read and one
// write: SIGPIPE ignored, the alternate signal stack and the five fault handlers installed and
// removed, the 512 MiB memory region reserved and its first page touched, and the one CPUID of
// the vector-unit probe. What zero would cost without a C library under it.
#include "freestanding.h"

enum { sys_rt_sigaction = 174, sys_sigaltstack = 186, sys_mmap2 = 192 };
enum { sa_siginfo = 4, sa_onstack = 0x08000000, sa_restorer = 0x04000000 };

struct kernel_sigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    unsigned mask[2];
};

static char alternate_stack[65536];
static const int fault_signals[] = {11, 7, 4, 8, 5}; // SEGV, BUS, ILL, FPE, TRAP

static void on_fault(int signal_number) { (void)signal_number; }

__asm__(".text\n"
        "return_from_signal:\n"
        "    movl $173, %eax\n"
        "    int $0x80\n");
extern char return_from_signal[];

// mmap2 takes six arguments; the sixth, the page offset, goes in EBP.
static void* reserve_region(unsigned size)
{
    int result;
    __asm__ volatile("pushl %%ebp\n"
                     "xorl %%ebp, %%ebp\n"
                     "call *%[entry]\n"
                     "popl %%ebp"
                     : "=a"(result)
                     : "a"(sys_mmap2), "b"(0), "c"(size), "d"(3), "S"(0x4022),
                       "D"(-1), [entry] "m"(system_call_entry)
                     : "memory");
    return (void*)result;
}

static void set_action(int signal_number, void* handler, unsigned long flags)
{
    struct kernel_sigaction action = {handler, flags | sa_restorer, return_from_signal, {0, 0}};
    system_call(sys_rt_sigaction, signal_number, (int)&action, 0, 8, 0);
}

__attribute__((noreturn, used)) void probe_start(unsigned* stack)
{
    find_system_call_entry(stack);
    unsigned a = 1, b, c = 0, d;
    __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    set_action(13, (void*)1, 0); // SIGPIPE ignored
    struct {
        void* base;
        int flags;
        unsigned size;
    } alternate = {alternate_stack, 0, sizeof alternate_stack};
    system_call(sys_sigaltstack, (int)&alternate, 0, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        set_action(fault_signals[i], (void*)on_fault, sa_siginfo | sa_onstack);
    volatile char* region = reserve_region(512u << 20);
    region[0] = 1;
    read_lines_and_answer(0);
    for (int i = 0; i < 5; ++i)
        set_action(fault_signals[i], 0, 0);
    exit_group(0);
}
