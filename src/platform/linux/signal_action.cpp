// Signal actions through the kernel's rt_sigaction, each with the port's own restorer.
#include "platform/linux/signal_action.h"

#include <asm/signal.h>
#include <asm/unistd.h>

#include "platform/linux/system_calls.h"

// The kernel finds its signal frame just above the stack pointer that the handler's return
// leaves, and a call through the vDSO's entry would push a return address onto it: so this
// one call enters the kernel through the interrupt gate directly, as the vDSO's own return
// path does.
asm(R"(
        .pushsection .text
        .globl restore_after_signal
        .type restore_after_signal, @function
restore_after_signal:
        movl $)"
    "173"
    R"(, %eax
        int $0x80
        .size restore_after_signal, . - restore_after_signal
        .popsection
)");
static_assert(__NR_rt_sigreturn == 173, "the number in restore_after_signal");

bool set_kernel_signal_action(int signal_number, KernelSignalAction& action)
{
    action.flags |= SA_RESTORER;
    action.restorer = restore_after_signal;
    return system_call(__NR_rt_sigaction, signal_number, as_argument(&action), 0,
                       sizeof action.mask) == 0;
}
