// The least a Linux i386 process can do for the same job, as a measure of what process
// creation, the reads and the one write cost by themselves: no C library, its own _start,
// system calls as the C library makes them, 256-byte reads only as far as the end of the text
// line, and "0" CR LF in one write (freestanding.h).
#include "freestanding.h"

void floor_start(unsigned* stack)
{
    find_system_call_entry(stack);
    read_lines_and_answer(0);
    exit_group(0);
}
