// A call through a null code address outside any cleanup frame. The fault address is 0, which
// is no error address, so the program ends with 216 and writes no report.
#include "fault_program.h"

void (*volatile null_routine)() = nullptr;

WITHOUT_FRAME_LINK void fault_body()
{
    null_routine();
    asm volatile("" ::: "memory"); // no tail call: the call itself must fault
}
