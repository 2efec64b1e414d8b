// The process entry of the port's own executables: the kernel jumps here with argc, argv, the
// environment and the auxiliary vector on the stack, and no C library runs before it. The
// program's state is all constant-initialised, so there is nothing to construct.
#include <cstdint>

#include "platform/linux/process.h"

// The stack pointer at entry is the initial stack itself; the start is called with it as its
// argument and with the frame chain ending here.
asm(R"(
        .pushsection .text
        .globl _start
        .type _start, @function
_start:
        xorl %ebp, %ebp
        movl %esp, %eax
        andl $-16, %esp
        subl $12, %esp
        pushl %eax
        call enter_from_kernel
        hlt
        .size _start, . - _start
        .popsection
)");

extern "C" [[noreturn]] void enter_from_kernel(uintptr_t* initial_stack)
{
    start_from_initial_stack(initial_stack);
}
