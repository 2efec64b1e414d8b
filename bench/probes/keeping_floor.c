// The floor that also keeps what it reads: each block is copied on into fresh memory, as any
// program that holds the line must do. On the 64 MiB line this is the least that keeping the
// line costs: the first touch of that much new memory and one block move per read.
#include "freestanding.h"

static char kept[(64 << 20) + (1 << 20)];
static unsigned kept_size;

static void keep(const char* block, int size)
{
    if (kept_size + (unsigned)size > sizeof kept)
        return;
    // One block move, as fast as the processor copies; in assembly, so that it is neither
    // optimised away for never being read nor turned into a call to a library.
    char* destination = kept + kept_size;
    unsigned count = (unsigned)size;
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(block), "+c"(count) : : "memory");
    kept_size += (unsigned)size;
}

__attribute__((noreturn, used)) void probe_start(unsigned* stack)
{
    find_system_call_entry(stack);
    read_lines_and_answer(keep);
    exit_group(0);
}
