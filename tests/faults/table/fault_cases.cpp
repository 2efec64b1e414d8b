// One fault program for a table of cases, each a few instructions that fault: the instructions
// only the kernel may run, and x87 errors raised while masked exception flags of an earlier
// operation are still set, flags that must not be taken for the error's cause. faults.cmake
// links the program once per case, with fault_case set to the case's code, case_<name>;
// run_fault_program.py holds what each case must give.
#include <cstdint>

#include "fault_program.h"

// Called from a case's code just before its faulting part: announces the x87 exception flags
// the case has left set, if any, the faulting instruction, and the walk from run_case, whose
// frame is the one the fault finds.
extern "C" __attribute__((used)) void announce_case(CodeAddress point) asm("announce_case");

void announce_case(CodeAddress point)
{
    uint16_t status_word;
    asm volatile("fnstsw %0" : "=m"(status_word));
    if ((status_word & 0x3F) != 0)
        announce_value(short_text("leftover x87 flags $"), status_word & 0x3Fu);
    announce_fault(point);
    announce_walk(OWN_FRAME()->caller);
}

// The cases. Each announces with the address of the instruction that must fault, label 1.
// The start-up's control word, 0x1332, masks the denormal-operand, underflow and precision
// exceptions and leaves the invalid-operation, zero-divide and overflow exceptions unmasked.
// A routine of its own holds them, so that the compiler places them in a code section.
__attribute__((naked, used)) static void fault_cases()
{
    asm(R"(
    # announce_case(point), on a stack aligned as the compiler's code expects it.
    .macro announce point
    movl %esp, %ebx
    andl $-16, %esp
    subl $12, %esp
    pushl $\point
    call announce_case
    movl %ebx, %esp
    .endm

    # The instruction alone. The string forms find their addresses on the stack and a count of 1.
    .macro privileged name, instruction:vararg
    .globl case_privileged_\name
case_privileged_\name:
    announce 1f
    movl %esp, %esi
    movl %esp, %edi
    movl $1, %ecx
1:  \instruction
    ret
    .endm

    privileged cli, cli
    privileged sti, sti
    privileged in_immediate_byte, inb $0x80, %al
    privileged in_immediate_dword, inl $0x80, %eax
    privileged out_immediate_byte, outb %al, $0x80
    privileged out_immediate_dword, outl %eax, $0x80
    privileged in_dx_byte, inb %dx, %al
    privileged in_dx_dword, inl %dx, %eax
    privileged in_dx_word, inw %dx, %ax
    privileged out_dx_byte, outb %al, %dx
    privileged out_dx_dword, outl %eax, %dx
    privileged insb, insb
    privileged insd, insl
    privileged outsb, outsb
    privileged outsd, outsl
    privileged rep_outsb, rep outsb
    privileged clts, clts
    privileged invd, invd
    privileged wbinvd, wbinvd
    privileged mov_from_cr0, movl %cr0, %eax
    privileged mov_to_cr0, movl %eax, %cr0
    privileged mov_from_dr7, movl %dr7, %eax
    privileged mov_to_dr7, movl %eax, %dr7
    privileged wrmsr, wrmsr
    privileged rdmsr, rdmsr

    # A general-protection fault that no privilege causes: an aligned move from an address that
    # is not aligned.
    .globl case_misaligned_movaps
case_misaligned_movaps:
    announce 1f
    leal 1(%esp), %eax
1:  movaps (%eax), %xmm0
    ret

    # What comes before the error: the flag of a masked exception, left set.
    .macro denormal_operand  # the smallest single-precision denormal, loaded: DE
    pushl $1
    flds (%esp)
    fstp %st(0)
    addl $4, %esp
    .endm
    .macro underflow  # 2 to the power -20000, beyond even the extended range: UE and PE
    pushl $-20000
    fildl (%esp)
    fld1
    fscale
    fstp %st(0)
    fstp %st(0)
    addl $4, %esp
    .endm
    .macro masked_zero_divide  # 1 / 0 under a control word that masks it as well: ZE
    pushl $0x1336
    fldcw (%esp)
    fld1
    fldz
    fdivrp
    fstp %st(0)
    addl $4, %esp
    .endm

    # The error, delivered at the waiting instruction.
    .macro zero_divide  # 1 / 0
    fld1
    fldz
    fdivrp
1:  fwait
    .endm
    .macro overflow  # 2 to the power 20000
    pushl $20000
    fildl (%esp)
    addl $4, %esp
    fld1
    fscale
1:  fwait
    .endm

    .macro x87 name, before, error
    .globl case_x87_\name
case_x87_\name:
    \before
    announce 1f
    \error
    ret
    .endm

    x87 zero_divide_after_underflow, underflow, zero_divide
    x87 zero_divide_after_denormal_operand, denormal_operand, zero_divide
    x87 overflow_after_denormal_operand, denormal_operand, overflow
    x87 overflow_after_masked_zero_divide, masked_zero_divide, overflow
)");
}

// The code of the case this program runs (faults.cmake sets it).
FAULTING_ROUTINE static void run_case()
{
    asm volatile("call fault_case" ::: "eax", "ecx", "edx", "ebx", "esi", "edi", "memory", "cc");
}

WITHOUT_FRAME_LINK void fault_body()
{
    run_case();
    asm volatile("" ::: "memory");
}
