// A stack-like allocator over one reservation: blocks lie end to end, new ones at the top.
// Releasing the top block lowers the top past every released block below it; a released
// block further down waits until the blocks above it are gone. The program holds few blocks
// at a time, and the one that grows, a line being read, is the newest, so it grows in place
// and a line can use the whole reservation.
#include "core/memory.h"

#include <cstring>

#include "core/raise.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t block_in_use = 0x5A45524F;
constexpr uint32_t block_released = 0x66726565;
constexpr size_t alignment = 16;
constexpr size_t no_block = SIZE_MAX;

struct alignas(alignment) BlockHeader {
    size_t size;     // payload bytes, a multiple of the alignment
    size_t previous; // offset of the block below, or no_block
    uint32_t state;
};
static_assert(sizeof(BlockHeader) == memory_block_overhead);

// The first reservation asked for is more than a 32-bit process can have below a 64-bit
// kernel; each refusal asks for three quarters of the last size, so that a limit loses at
// most a quarter of what it allows, down to the floor. Plain halving would turn a refused
// 2 GiB into exactly 1 GiB, too little for a line of 1 GiB.
constexpr size_t largest_reservation = size_t{3} << 30;
constexpr size_t smallest_reservation = size_t{64} << 10;

// Commits come in steps of at least this size and grow with what is committed, so that a
// line of a gigabyte costs dozens of calls, not a million.
constexpr size_t commit_granularity = size_t{64} << 10;

// Where the system grants no reservation at all, the memory manager still needs room for
// the records of an error report, and an empty line.
alignas(alignment) uint8_t fallback_region[4096];

size_t round_up(size_t value, size_t unit) { return (value + unit - 1) & ~(unit - 1); }

size_t payload_size(size_t size) { return size == 0 ? alignment : round_up(size, alignment); }

// A reservation may be larger than the largest object the language allows, 2 GiB on a 32-bit
// target, so places in it are reckoned as addresses, not by pointer arithmetic.
void* address_at(size_t offset)
{
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(memory_state.base) + offset);
}

BlockHeader* header_at(size_t offset) { return static_cast<BlockHeader*>(address_at(offset)); }

size_t offset_of(const BlockHeader* header)
{
    return reinterpret_cast<uintptr_t>(header) - reinterpret_cast<uintptr_t>(memory_state.base);
}

// Makes the region usable up to `end`, or says that it cannot be. A commit asks for more than
// it needs, but takes what it needs when the system refuses more.
bool commit_through(size_t end)
{
    MemoryState& state = memory_state;
    if (end <= state.committed)
        return true;
    if (end > state.reserved)
        return false;
    size_t needed = round_up(end, page_size);
    size_t wanted = round_up(end + state.committed / 4, commit_granularity);
    if (wanted > state.reserved)
        wanted = state.reserved;
    const size_t targets[] = {wanted, needed};
    for (size_t target : targets) {
        if (VirtualAlloc(address_at(state.committed), target - state.committed, MEM_COMMIT,
                         PAGE_READWRITE) != nullptr) {
            state.committed = target;
            return true;
        }
    }
    return false;
}

// Whether a block of this payload size can stand at the offset, with `kept` committed bytes
// left above it, without overflow.
bool make_room(size_t offset, size_t size, size_t kept)
{
    size_t limit = memory_state.reserved;
    if (size > limit || sizeof(BlockHeader) + kept > limit - size ||
        offset > limit - size - sizeof(BlockHeader) - kept)
        return false;
    return commit_through(offset + sizeof(BlockHeader) + size + kept);
}

// A pointer handed in is checked against the region before its header is trusted.
BlockHeader* owned_header(void* block)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    auto base = reinterpret_cast<uintptr_t>(memory_state.base);
    if (address < base + sizeof(BlockHeader) || address >= base + memory_state.top ||
        (address - base) % alignment != 0)
        run_error_at_call(204);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(block) - 1;
    if (header->state != block_in_use)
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
    if (!make_room(state.top, size, kept))
        return nullptr;
    BlockHeader* header = header_at(state.top);
    *header = {size, state.top_block, block_in_use};
    state.top_block = state.top;
    state.top += sizeof(BlockHeader) + size;
    return header + 1;
}

void reserve_address_space()
{
    MemoryState& state = memory_state;
    for (size_t size = largest_reservation; size >= smallest_reservation;
         size = round_up(size / 4 * 3, page_size)) {
        void* base = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (base == nullptr)
            continue;
        state = {static_cast<uint8_t*>(base), size, 0, 0, no_block};
        if (commit_through(memory_kept_for_errors))
            return;
        VirtualFree(base, 0, MEM_RELEASE);
        break;
    }
    state = {fallback_region, sizeof fallback_region, sizeof fallback_region, 0, no_block};
}

} // namespace

constinit MemoryState memory_state;

void set_up_memory()
{
    if (memory_state.base == nullptr)
        reserve_address_space();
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
    BlockHeader* header = owned_header(block);
    size = payload_size(size);
    if (offset_of(header) == state.top_block) {
        if (size > header->size && !make_room(state.top_block, size, memory_kept_for_errors))
            run_error_at_call(203);
        header->size = size;
        state.top = state.top_block + sizeof(BlockHeader) + size;
        return block;
    }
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
    // The region of our own is no reservation of the system's.
    if (memory_state.base != nullptr && memory_state.base != fallback_region)
        VirtualFree(memory_state.base, 0, MEM_RELEASE);
    memory_state = MemoryState{};
}

size_t memory_blocks_in_use()
{
    size_t count = 0;
    for (size_t block = memory_state.top_block; block != no_block;
         block = header_at(block)->previous) {
        if (header_at(block)->state == block_in_use)
            ++count;
    }
    return count;
}
