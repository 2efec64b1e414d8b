// The memory manager: blocks from one reservation of address space, committed as they are
// used. Running out ends the program with run-time error 203, a block it does not own with
// 204; callers never see a failure.
#pragma once

#include <cstddef>
#include <cstdint>

// The manager's whole state, constant-initialised: before set_up_memory it owns nothing and
// every allocation fails.
struct MemoryState {
    uint8_t* base = nullptr; // the first byte of the region
    size_t reserved = 0;     // bytes of address space from base
    size_t committed = 0;    // bytes from base that may be used
    size_t top = 0;          // offset of the first free byte
    size_t top_block = SIZE_MAX;
};

extern MemoryState memory_state;

// What each block costs besides its payload, which is a multiple of 16 bytes.
constexpr size_t memory_block_overhead = 16;

// Committed room that ordinary allocations leave above the top, so that the error machinery's
// own records still fit when memory has run out (allocate_reserved_memory).
constexpr size_t memory_kept_for_errors = 1024;

// Reserves as much address space as the process may have, trying smaller sizes when a limit
// refuses; with none at all it works in a small region of its own. Once set up, it stays so
// until release_process_memory.
void set_up_memory();

void* allocate_memory(size_t size);

// The same, allowed to use the room kept for errors: for the records that an unwinding, which
// may have been caused by memory running out, must still be able to build.
void* allocate_reserved_memory(size_t size);

// Changes a block's size and keeps its contents up to the smaller size. The newest block
// grows and shrinks in place, so a string built up at the top is never copied.
void* resize_memory(void* block, size_t size);

void release_memory(void* block);

// Gives the whole region back to the system at the end of the run; nothing can be allocated
// afterwards.
void release_process_memory();

// How many blocks are handed out and not yet released, for checks that a run gave back what
// it took.
size_t memory_blocks_in_use();
