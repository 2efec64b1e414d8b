// The floor that also keeps what it reads, the least any program that holds the whole line
// must pay: one anonymous mapping made at the start, large enough for the 64 MiB line, and each
// block copied on into it, so that every page of the copy is fresh memory touched once.
#include "freestanding.h"

enum { sys_mmap = 90 };
enum { prot_read_write = 3, map_private_anonymous = 0x22 };
enum { kept_capacity = (64 << 20) + (1 << 20) };

static char* kept;
static unsigned kept_size;

static void keep(const char* block, int size)
{
    if (kept_size + (unsigned)size > kept_capacity)
        return;
    // A plain block move; in assembly, so that it is neither optimised away for never being
    // read nor turned into a call to a library.
    char* destination = kept + kept_size;
    unsigned count = (unsigned)size;
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(block), "+c"(count) : : "memory");
    kept_size += (unsigned)size;
}

void floor_start(unsigned* stack)
{
    find_system_call_entry(stack);
    // The old mmap call takes its six arguments in memory, where mmap2 would need a sixth
    // register that the frame keeps.
    unsigned arguments[6] = {0, kept_capacity, prot_read_write, map_private_anonymous,
                             (unsigned)-1, 0};
    int address = system_call(sys_mmap, (int)arguments, 0, 0, 0, 0);
    if ((unsigned)address > (unsigned)-4096)
        exit_group(1);
    kept = (char*)address;
    read_lines_and_answer(keep);
    exit_group(0);
}
