// The prefix bytes of an x86 instruction, for the checks that look at the instruction behind
// a fault: on Linux, which fault the system would report, and in the fault filter whether it
// was a prefetch.
#pragma once

#include <cstdint>

constexpr bool is_prefix_byte(uint8_t byte)
{
    switch (byte) {
    case 0x26: // es
    case 0x2E: // cs
    case 0x36: // ss
    case 0x3E: // ds
    case 0x64: // fs
    case 0x65: // gs
    case 0x66: // operand size
    case 0x67: // address size
    case 0xF0: // lock
    case 0xF2: // repne
    case 0xF3: // rep
        return true;
    default:
        return false;
    }
}
