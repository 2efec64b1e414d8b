// The one routine that enters the kernel. It loads the arguments into the registers the
// kernel reads them from, ebp among them, which compiled code keeps as the frame pointer: so
// it is written in assembly, and saves what the calling convention wants kept.
#include "platform/linux/system_calls.h"

// Until the start-up has read AT_SYSINFO, and where the kernel offers no vDSO entry, calls go
// through the interrupt gate, which every i386 kernel has.
asm(R"(
        .pushsection .text
        .globl system_call
        .type system_call, @function
system_call:
        pushl %ebp
        pushl %edi
        pushl %esi
        pushl %ebx
        movl 20(%esp), %eax
        movl 24(%esp), %ebx
        movl 28(%esp), %ecx
        movl 32(%esp), %edx
        movl 36(%esp), %esi
        movl 40(%esp), %edi
        movl 44(%esp), %ebp
        call *kernel_entry
        popl %ebx
        popl %esi
        popl %edi
        popl %ebp
        ret
        .size system_call, . - system_call

        .type trap_into_kernel, @function
trap_into_kernel:
        int $0x80
        ret
        .size trap_into_kernel, . - trap_into_kernel

        .popsection
        .pushsection .data
        .balign 4
        .type kernel_entry, @object
kernel_entry:
        .long trap_into_kernel
        .size kernel_entry, 4
        .popsection
)");

extern "C" uintptr_t kernel_entry;

void use_kernel_entry(uintptr_t entry)
{
    if (entry != 0)
        kernel_entry = entry;
}
