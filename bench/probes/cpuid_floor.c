// The floor after 40 CPUID instructions: under a hypervisor each one leaves the guest, which
// is what the C library's start-up pays for its processor and cache probes.
#include "../peers/freestanding.h"

void floor_start(unsigned* stack)
{
    find_system_call_entry(stack);
    for (int i = 0; i < 40; ++i) {
        unsigned a = 0, b, c = 0, d;
        __asm__ volatile("cpuid" : "+a"(a), "=b"(b), "+c"(c), "=d"(d));
    }
    read_lines_and_answer(0);
    exit_group(0);
}
