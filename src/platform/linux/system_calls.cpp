// The entry into the kernel, and the one call with six arguments. That one loads the arguments
// into the registers the kernel reads them from, ebp among them, which compiled code keeps as
// the frame pointer: so it is written in assembly, and saves what the calling convention wants
// kept.
#include "platform/linux/system_calls.h"

// Until the start-up has read AT_SYSINFO, and where the kernel offers no vDSO entry, calls go
// through the interrupt gate, which every i386 kernel has.
asm(R"(
        .pushsection .text
        .globl system_call6
        .type system_call6, @function
system_call6:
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
        .size system_call6, . - system_call6

        .type trap_into_kernel, @function
trap_into_kernel:
        int $0x80
        ret
        .size trap_into_kernel, . - trap_into_kernel

        .popsection
        .pushsection .data
        .balign 4
        .globl kernel_entry
        .type kernel_entry, @object
kernel_entry:
        .long trap_into_kernel
        .size kernel_entry, 4
        .popsection
)");

void use_kernel_entry(uintptr_t entry)
{
    if (entry != 0)
        kernel_entry = entry;
}
