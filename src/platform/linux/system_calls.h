// The kernel's system calls, made the way the kernel offers them to a 32-bit process: through
// the entry its vDSO exports (AT_SYSINFO), which takes the fastest gate the processor has, or
// through `int $0x80` where the kernel names no entry. A call returns what the kernel returns:
// a value, or -errno for a failure.
#pragma once

#include <cstdint>

// The number, then up to six arguments in the kernel's order (ebx, ecx, edx, esi, edi, ebp).
extern "C" long system_call(long number, long first = 0, long second = 0, long third = 0,
                            long fourth = 0, long fifth = 0, long sixth = 0);

// Makes later calls go through the vDSO's entry at `entry`; the start-up calls it with the
// value of AT_SYSINFO.
void use_kernel_entry(uintptr_t entry);

// The kernel gives a failure as -1 to -4095; every other value is a result, an address too.
constexpr bool system_call_failed(long result) { return result < 0 && result >= -4095; }

template <typename Pointer> long as_argument(Pointer* pointer)
{
    return static_cast<long>(reinterpret_cast<uintptr_t>(pointer));
}
