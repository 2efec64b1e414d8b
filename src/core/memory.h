// The memory manager: the first blocks from a small room in the image, then blocks from one
// reservation of address space, committed as they are used. Running out ends the program with
// run-time error 203, a block it does not own with 204; callers never see a failure.
#pragma once

#include <cstddef>
#include <cstdint>

// The manager's whole state, constant-initialised: before set_up_memory it owns nothing and
// every allocation fails.
struct MemoryState {
    // The region that new blocks go to: the image's room until a block outgrows it, then the
    // reservation, for the rest of the run.
    uint8_t* base = nullptr; // the first byte of the region
    size_t reserved = 0;     // bytes of address space from base
    size_t committed = 0;    // bytes from base that may be used
    size_t top = 0;          // offset of the first free byte
    size_t top_block = SIZE_MAX;
    // Once new blocks go to the reservation, the blocks left in the room lie from its start to
    // this offset (0 before): they may still be resized and released, but the room is not
    // used again.
    size_t room_top = 0;
};

extern MemoryState memory_state;

// Zeroed data that the loader maps with the image, so that a run that needs little memory
// asks the system for none. One page: the room kept for errors, and a line of a few hundred
// bytes converted from another code page (the line, its UTF-16 form and the result), with
// room to spare.
constexpr size_t memory_room_size = 4096;
extern uint8_t memory_room[memory_room_size];

// Each block is this header, then its payload, a multiple of 16 bytes; the blocks of a region
// lie end to end from its start to its top. `previous` is the offset of the block below, or
// SIZE_MAX; `state` is memory_block_in_use until the block is released.
struct alignas(16) MemoryBlockHeader {
    size_t size;
    size_t previous;
    uint32_t state;
};
constexpr uint32_t memory_block_in_use = 0x5A45524F;

// What each block costs besides its payload.
constexpr size_t memory_block_overhead = sizeof(MemoryBlockHeader);

// Committed room that ordinary allocations leave above the top, so that the error machinery's
// own records still fit when memory has run out (allocate_reserved_memory).
constexpr size_t memory_kept_for_errors = 1024;

// Puts the manager in the image's room, without a call to the system. The first block that
// does not fit there reserves as much address space as the process may have, trying smaller
// sizes when a limit refuses; with none at all the room is all there is. Once set up, it stays
// so until release_process_memory.
void set_up_memory();

void* allocate_memory(size_t size);

// The same, allowed to use the room kept for errors: for the records that an unwinding, which
// may have been caused by memory running out, must still be able to build.
void* allocate_reserved_memory(size_t size);

// Changes a block's size and keeps its contents up to the smaller size. The newest block
// grows and shrinks in place, so a string built up at the top is never copied, except once
// when it outgrows the image's room.
void* resize_memory(void* block, size_t size);

void release_memory(void* block);

// Gives the reservation, if one was made, back to the system at the end of the run; nothing
// can be allocated afterwards.
void release_process_memory();
