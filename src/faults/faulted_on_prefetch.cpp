// The prefetch test of the fault filter. The bytes are read through the OS, so an address that
// is not mapped gives false instead of a second fault inside the filter.
#include "faults/fault_filter.h"

static bool is_prefix_byte(uint8_t byte)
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

bool faulted_on_prefetch(CodeAddress address)
{
    constexpr int instruction_bytes = 16;
    uint8_t bytes[instruction_bytes];
    SIZE_T count_read = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), bytes,
                           instruction_bytes, &count_read) ||
        count_read != instruction_bytes)
        return false;

    // An instruction is at most 15 bytes long, so fifteen prefixes leave no room for one.
    for (int position = 0; position < instruction_bytes - 1; ++position) {
        uint8_t byte = bytes[position];
        if (is_prefix_byte(byte))
            continue;
        if (byte != 0x0F)
            return false;
        uint8_t opcode = bytes[position + 1];
        // 0F 0D: prefetch and prefetchw; 0F 18: the prefetch hints.
        return opcode == 0x0D || opcode == 0x18;
    }
    return false;
}
