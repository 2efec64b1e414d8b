#include "faults/floating_point.h"

#include <cstdint>

#include "faults/fault_state.h"

constexpr uint16_t x87_control_word = 0x1332;
constexpr uint32_t vector_control_status = 0x1900;

void reset_floating_point()
{
    uint16_t control_word = x87_control_word;
    asm volatile("fninit\n\t"
                 "fldcw %0" ::"m"(control_word));
    if (fault_state.has_vector_unit) {
        uint32_t control_status = vector_control_status;
        asm volatile("ldmxcsr %0" ::"m"(control_status));
    }
}

static bool cpu_reports_sse()
{
    uint32_t eax = 1, ebx, ecx = 0, edx;
    asm volatile("cpuid" : "+a"(eax), "=b"(ebx), "+c"(ecx), "=d"(edx));
    constexpr uint32_t sse_flag = 1u << 25;
    return (edx & sse_flag) != 0;
}

// Should the processor refuse the probe instruction, the fault filter clears has_vector_unit
// and resumes behind it; the probe instruction is exactly three bytes long for that reason.
void probe_vector_unit()
{
    if (cpu_reports_sse()) {
        fault_state.has_vector_unit = true;
        fault_state.probing_vector_unit = true;
        // movaps %xmm7, %xmm6; the compiler keeps nothing in vector registers here.
        asm volatile(".byte 0x0f, 0x28, 0xf7" ::: "memory");
        fault_state.probing_vector_unit = false;
    }
    reset_floating_point();
}
