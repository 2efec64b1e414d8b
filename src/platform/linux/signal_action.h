// A signal's action in the i386 kernel's own record, set with rt_sigaction, and the return
// path of the port's handlers. Plain types only: the unit tests, which include the C library's
// <signal.h>, read these too.
#pragma once

#include <cstdint>

// Every handler returns into this routine, which asks the kernel to restore the interrupted
// context (rt_sigreturn). The kernel's own return path lies in its vDSO; a kernel that maps
// none would leave a handler without SA_RESTORER nowhere to return to.
extern "C" void restore_after_signal();

struct KernelSignalAction {
    uintptr_t handler; // a routine, or signal_default or signal_ignore
    uint32_t flags;
    void (*restorer)();
    uint32_t mask[2];
};
static_assert(sizeof(KernelSignalAction) == 20, "the i386 kernel's struct sigaction");

constexpr uintptr_t signal_default = 0;
constexpr uintptr_t signal_ignore = 1;

// Signal n is bit n - 1 of the mask, whose 64 bits the kernel takes as two words.
inline void add_to_kernel_mask(uint32_t (&mask)[2], int signal_number)
{
    mask[(signal_number - 1) / 32] |= uint32_t{1} << ((signal_number - 1) % 32);
}

// Adds SA_RESTORER and the port's own restorer to the record, and sets it. True when the kernel
// took it.
bool set_kernel_signal_action(int signal_number, KernelSignalAction& action);
