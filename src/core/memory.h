// The memory manager: blocks from the process's memory region. Running out ends the program
// with run-time error 203, a block it does not own with 204; callers never see a failure.
#pragma once

#include <cstddef>

// Prepares the region; until then nothing can be allocated.
void set_up_memory();

void* allocate_memory(size_t size);

// Changes a block's size and keeps its contents up to the smaller size. The newest block
// grows and shrinks in place, so a string built up at the end of the region is never copied.
void* resize_memory(void* block, size_t size);

void release_memory(void* block);

// Forgets every block at the end of the run.
void release_process_memory();

// How many blocks are handed out and not yet released, for checks that a run gave back what
// it took.
size_t memory_blocks_in_use();
