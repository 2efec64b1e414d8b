// Reading and loading the floating-point control state, for the programs that check what a
// fault leaves of it.
#pragma once

#include <cstdint>

#include "fault_program.h"
#include "faults/fault_state.h"
#include "faults/floating_point.h"

inline void load_x87_control_word(uint16_t control_word)
{
    asm volatile("fldcw %0" ::"m"(control_word));
}

inline void load_vector_control(uint32_t control_status)
{
    if (fault_state.has_vector_unit)
        asm volatile("ldmxcsr %0" ::"m"(control_status));
}

// Loads 1/3 and leaves it on the x87 stack: the masked precision exception stays flagged.
inline void flag_inexact_result()
{
    asm volatile("fld1\n\t"
                 "fld1\n\t"
                 "fadd %%st(0), %%st(0)\n\t"
                 "fadd %%st(1), %%st(0)\n\t"
                 "fdivrp" ::
                     : "memory");
}

// The control word, the six exception flags of the status word, and the vector unit's
// control/status register when there is one.
inline void announce_floating_point_state()
{
    uint16_t control_word, status_word;
    asm volatile("fnstcw %0\n\t"
                 "fnstsw %1"
                 : "=m"(control_word), "=m"(status_word));
    // Bit 6 is reserved and reads as set on some processors only.
    announce_value(short_text("x87 control $"), control_word & 0x1F3Fu);
    announce_value(short_text("x87 flags $"), status_word & 0x3Fu);
    if (fault_state.has_vector_unit) {
        uint32_t control_status;
        asm volatile("stmxcsr %0" : "=m"(control_status));
        announce_value(short_text("vector control $"), control_status);
    }
}
