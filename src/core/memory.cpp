// A stack-like allocator over two regions, the image's room and then one reservation: blocks
// lie end to end, new ones at the top. Releasing the top block lowers the top past every
// released block below it; a released block further down waits until the blocks above it are
// gone. The program holds few blocks at a time, and the one that grows, a line being read, is
// the newest, so it grows in place and a line can use the whole reservation.
#include "core/memory.h"

#include <cstring>

#include "core/raise.h"
#include "platform/platform.h"

namespace {

using BlockHeader = MemoryBlockHeader;

constexpr uint32_t block_released = 0x66726565;
constexpr size_t alignment = 16;
constexpr size_t no_block = SIZE_MAX;

static_assert(sizeof(BlockHeader) == 16);
static_assert(memory_room_size % alignment == 0);

// The first reservation asked for is more than a 32-bit process can have below a 64-bit
// kernel; each refusal asks for three quarters of the last size, so that a limit loses at
// most a quarter of what it allows, down to the floor. Plain halving would turn a refused
// 2 GiB into exactly 1 GiB, too little for a line of 1 GiB.
constexpr size_t largest_reservation = size_t{3} << 30;
constexpr size_t smallest_reservation = size_t{64} << 10;

// Commits come in multiples of 64 KiB and run ahead of what is needed by a quarter of what is
// committed, at most 1 MiB: a line of a gigabyte costs about a thousand calls, not a million,
// and what is committed but not yet used stays within about 1 MiB, since a commit may make
// its pages resident at once (the Linux port's does).
constexpr size_t commit_granularity = size_t{64} << 10;
constexpr size_t largest_commit_step = size_t{1} << 20;

size_t round_up(size_t value, size_t unit) { return (value + unit - 1) & ~(unit - 1); }

// A size that cannot be rounded up stays too large for any region instead of wrapping to 0.
size_t payload_size(size_t size)
{
    if (size > SIZE_MAX - alignment)
        return SIZE_MAX;
    return size == 0 ? alignment : round_up(size, alignment);
}

// A reservation may be larger than the largest object the language allows, 2 GiB on a 32-bit
// target, so places in it are reckoned as addresses, not by pointer arithmetic.
uintptr_t address_at(size_t offset)
{
    return reinterpret_cast<uintptr_t>(memory_state.base) + offset;
}

BlockHeader* header_at(size_t offset) { return reinterpret_cast<BlockHeader*>(address_at(offset)); }

// Makes the region usable up to `end`, or says that it cannot be. A commit asks for more than
// it needs, but takes what it needs when the system refuses more. The room is committed
// whole, so only a reservation ever asks the system.
bool commit_through(size_t end)
{
    MemoryState& state = memory_state;
    if (end <= state.committed)
        return true;
    if (end > state.reserved)
        return false;
    size_t needed = round_up(end, page_size);
    size_t step =
        state.committed / 4 < largest_commit_step ? state.committed / 4 : largest_commit_step;
    size_t wanted = round_up(end + step, commit_granularity);
    if (wanted > state.reserved)
        wanted = state.reserved;
    const size_t targets[] = {wanted, needed};
    for (size_t target : targets) {
        if (VirtualAlloc(reinterpret_cast<void*>(address_at(state.committed)),
                         target - state.committed, MEM_COMMIT, PAGE_READWRITE) != nullptr) {
            state.committed = target;
            return true;
        }
    }
    return false;
}

// Whether a block of this payload size can stand at the offset of the current region, with
// `kept` committed bytes left above it, without overflow.
bool make_room(size_t offset, size_t size, size_t kept)
{
    size_t limit = memory_state.reserved;
    if (size > limit || sizeof(BlockHeader) + kept > limit - size ||
        offset > limit - size - sizeof(BlockHeader) - kept)
        return false;
    return commit_through(offset + sizeof(BlockHeader) + size + kept);
}

// New blocks go to a reservation from now on, with room made in it for a first block of this
// payload size; false, with nothing changed, where the room is not the current region or no
// reservation can hold the block.
bool move_to_reservation(size_t size, size_t kept)
{
    MemoryState& state = memory_state;
    if (state.base != memory_room)
        return false;
    for (size_t reservation = largest_reservation; reservation >= smallest_reservation;
         reservation = round_up(reservation / 4 * 3, page_size)) {
        void* base = VirtualAlloc(nullptr, reservation, MEM_RESERVE, PAGE_NOACCESS);
        if (base == nullptr)
            continue;
        const MemoryState in_room = state;
        state = {static_cast<uint8_t*>(base), reservation, 0, 0, no_block, in_room.top};
        if (make_room(0, size, kept))
            return true;
        VirtualFree(base, 0, MEM_RELEASE);
        state = in_room;
        return false;
    }
    return false;
}

bool holds_block(const uint8_t* base, size_t top, uintptr_t address)
{
    auto start = reinterpret_cast<uintptr_t>(base);
    return address >= start + sizeof(BlockHeader) && address < start + top &&
           (address - start) % alignment == 0;
}

// A pointer handed in is checked against the regions before its header is trusted.
BlockHeader* owned_header(void* block)
{
    const MemoryState& state = memory_state;
    auto address = reinterpret_cast<uintptr_t>(block);
    if (!holds_block(state.base, state.top, address) &&
        !holds_block(memory_room, state.room_top, address))
        run_error_at_call(204);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(address) - 1;
    if (header->state != memory_block_in_use)
        run_error_at_call(204);
    return header;
}

void drop_released_top_blocks()
{
    MemoryState& state = memory_state;
    while (state.top_block != no_block && header_at(state.top_block)->state == block_released) {
        state.top = state.top_block;
        state.top_block = header_at(state.top_block)->previous;
    }
}

// Null when the block does not fit; the callers raise, so that the error is placed at them.
void* allocate_block(size_t size, size_t kept)
{
    MemoryState& state = memory_state;
    size = payload_size(size);
    if (!make_room(state.top, size, kept) && !move_to_reservation(size, kept))
        return nullptr;
    BlockHeader* header = header_at(state.top);
    *header = {size, state.top_block, memory_block_in_use};
    state.top_block = state.top;
    state.top += sizeof(BlockHeader) + size;
    return header + 1;
}

} // namespace

alignas(alignment) uint8_t memory_room[memory_room_size];

constinit MemoryState memory_state;

void set_up_memory()
{
    if (memory_state.base == nullptr)
        memory_state = {memory_room, memory_room_size, memory_room_size, 0, no_block, 0};
}

void* allocate_memory(size_t size)
{
    void* block = allocate_block(size, memory_kept_for_errors);
    if (block == nullptr)
        run_error_at_call(203);
    return block;
}

void* allocate_reserved_memory(size_t size)
{
    void* block = allocate_block(size, 0);
    if (block == nullptr)
        run_error_at_call(203);
    return block;
}

void* resize_memory(void* block, size_t size)
{
    MemoryState& state = memory_state;
    size = payload_size(size);
    // The top block is always in use, so a pointer to its payload needs no further check. A
    // line grows by a few hundred bytes at a time, mostly within what is committed already.
    if (state.top_block != no_block &&
        reinterpret_cast<uintptr_t>(block) == address_at(state.top_block + sizeof(BlockHeader))) {
        BlockHeader* header = header_at(state.top_block);
        size_t committed_above = state.committed - state.top_block - sizeof(BlockHeader);
        if (size <= header->size ||
            (committed_above >= memory_kept_for_errors &&
             size <= committed_above - memory_kept_for_errors) ||
            make_room(state.top_block, size, memory_kept_for_errors)) {
            header->size = size;
            state.top = state.top_block + sizeof(BlockHeader) + size;
            return block;
        }
        // Only a block in the room may move on; the reservation is all there is.
        if (state.base != memory_room)
            run_error_at_call(203);
    }
    BlockHeader* header = owned_header(block);
    if (size <= header->size)
        return block;
    void* moved = allocate_memory(size);
    memcpy(moved, block, header->size);
    release_memory(block);
    return moved;
}

void release_memory(void* block)
{
    owned_header(block)->state = block_released;
    drop_released_top_blocks();
}

void release_process_memory()
{
    // The room is no reservation of the system's.
    if (memory_state.base != nullptr && memory_state.base != memory_room)
        VirtualFree(memory_state.base, 0, MEM_RELEASE);
    memory_state = MemoryState{};
}
