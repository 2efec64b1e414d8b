// An integer division by zero: run-time error 200 at the divide instruction.
#include <cstdint>

#include "fault_program.h"

volatile uint32_t zero_divisor = 0;

FAULTING_ROUTINE static void divide_by_zero()
{
    uint32_t divisor = zero_divisor;
    announce_fault(fault_point_address());
    announce_walk(OWN_FRAME());
    asm volatile("movl $7, %%eax\n\t"
                 "xorl %%edx, %%edx\n"
                 "fault_point: divl %0" ::"r"(divisor)
                 : "eax", "edx");
}

WITHOUT_FRAME_LINK void fault_body()
{
    divide_by_zero();
    asm volatile("" ::: "memory");
}
