// The fault view of platform.h for the harness. The fake hands the fault filter to no system,
// and a real fault in a run is the sanitizers' to report, so the filter never sees a context
// here; reaching one is itself a broken rule.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

FaultView read_fault_view(EXCEPTION_POINTERS*)
{
    std::fputs("zero: the fault filter was handed a fault in a fuzzing run\n", stderr);
    std::abort();
}

void set_fault_instruction_pointer(EXCEPTION_POINTERS*, uintptr_t)
{
    std::fputs("zero: the fault filter redirected a thread in a fuzzing run\n", stderr);
    std::abort();
}
