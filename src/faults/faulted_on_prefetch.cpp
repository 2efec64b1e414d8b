// The prefetch test of the fault filter. The bytes are read through the OS, so an address that
// is not mapped gives false instead of a second fault inside the filter.
#include "faults/fault_filter.h"
#include "platform/instruction_prefixes.h"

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
