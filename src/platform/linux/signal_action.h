// A signal's action set with the kernel's own rt_sigaction, in the kernel's own record. The
// C library's sigaction costs several times the system call: it converts its larger signal set,
// and musl's also unblocks its internal thread signals, with one more system call, when the
// first handler is installed. Neither is needed by a process of one thread that never uses
// those signals, and the port sets seven actions on every run.
#pragma once

#include <cstdint>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// The i386 kernel's record. With no SA_RESTORER, the kernel makes a handler return through the
// sigreturn of its vDSO, so no return stub of our own is needed.
struct KernelSignalAction {
    union {
        void (*handler)(int);
        void (*action)(int, siginfo_t*, void*);
    };
    unsigned long flags;
    void (*restorer)();
    uint32_t mask[2];
};
static_assert(sizeof(KernelSignalAction) == 20, "the i386 kernel's struct sigaction");

// Signal n is bit n - 1 of the mask, whose 64 bits the kernel takes as two words.
inline void add_to_kernel_mask(KernelSignalAction& action, int signal_number)
{
    action.mask[(signal_number - 1) / 32] |= uint32_t{1} << ((signal_number - 1) % 32);
}

inline bool set_kernel_signal_action(int signal_number, const KernelSignalAction& action)
{
    return syscall(SYS_rt_sigaction, signal_number, &action, nullptr, sizeof action.mask) == 0;
}
