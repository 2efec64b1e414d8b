// Recursion without end, until the stack is used up.
#include <cstdint>

#include "fault_program.h"

// Read at every level, so the compiler can neither prove the recursion endless nor end it.
volatile bool keep_going = true;

FAULTING_ROUTINE static uint32_t recurse(uint32_t depth)
{
    volatile uint8_t locals[256];
    locals[0] = static_cast<uint8_t>(depth);
    if (!keep_going)
        return depth;
    return recurse(depth + 1) + locals[0]; // used after the call: no tail call
}

WITHOUT_FRAME_LINK void fault_body()
{
    recurse(0);
    asm volatile("" ::: "memory");
}
