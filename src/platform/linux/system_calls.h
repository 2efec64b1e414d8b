// The kernel's system calls, made the way the kernel offers them to a 32-bit process: through
// the entry its vDSO exports (AT_SYSINFO), which takes the fastest gate the processor has, or
// through `int $0x80` where the kernel names no entry. A call returns what the kernel returns:
// a value, or -errno for a failure.
#pragma once

#include <cstdint>

// Where a call enters the kernel: the vDSO's entry once the start has read AT_SYSINFO, until
// then a routine of the port's own that traps through `int $0x80`. Both keep every register
// but eax.
extern "C" uintptr_t kernel_entry;

// Makes later calls go through the vDSO's entry at `entry`; the start calls it with the value
// of AT_SYSINFO.
void use_kernel_entry(uintptr_t entry);

// The number, then up to five arguments in the kernel's order (ebx, ecx, edx, esi, edi). Made
// in place: each call costs little more than the kernel's own work.
inline long system_call(long number, long first = 0, long second = 0, long third = 0,
                        long fourth = 0, long fifth = 0)
{
    long result;
    asm volatile("call *kernel_entry"
                 : "=a"(result)
                 : "a"(number), "b"(first), "c"(second), "d"(third), "S"(fourth), "D"(fifth)
                 : "memory", "cc");
    return result;
}

// A call with a sixth argument, which the kernel takes in ebp. Compiled code keeps the frame
// pointer there, so this one is a routine in assembly that saves it around the call.
extern "C" long system_call6(long number, long first, long second, long third, long fourth,
                             long fifth, long sixth);

// The kernel gives a failure as -1 to -4095; every other value is a result, an address too.
constexpr bool system_call_failed(long result) { return result < 0 && result >= -4095; }

template <typename Pointer> long as_argument(Pointer* pointer)
{
    return static_cast<long>(reinterpret_cast<uintptr_t>(pointer));
}
