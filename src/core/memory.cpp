// A stack-like allocator over one region: blocks lie end to end, new ones at the top.
// Releasing the top block lowers the top past every released block below it; a released
// block further down waits until the blocks above it are gone. The program holds few blocks
// at a time, and the one that grows, a line being read, is the newest.
#include "core/memory.h"

#include <cstdint>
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

uint8_t* region_base;
size_t region_size;
size_t top;                  // offset of the first free byte
size_t top_block = no_block; // offset of the newest block

size_t payload_size(size_t size)
{
    return size == 0 ? alignment : (size + alignment - 1) & ~(alignment - 1);
}

BlockHeader* header_at(size_t offset)
{
    return reinterpret_cast<BlockHeader*>(region_base + offset);
}

size_t offset_of(const BlockHeader* header)
{
    return static_cast<size_t>(reinterpret_cast<const uint8_t*>(header) - region_base);
}

// Whether a block of this payload size fits at the given offset, without overflow.
bool fits(size_t offset, size_t size)
{
    return size <= region_size && sizeof(BlockHeader) <= region_size - size &&
           offset <= region_size - size - sizeof(BlockHeader);
}

// A pointer handed in is checked against the region before its header is trusted.
BlockHeader* owned_header(void* block)
{
    auto address = reinterpret_cast<uintptr_t>(block);
    auto base = reinterpret_cast<uintptr_t>(region_base);
    if (address < base + sizeof(BlockHeader) || address >= base + top ||
        (address - base) % alignment != 0)
        run_error_at_call(204);
    BlockHeader* header = reinterpret_cast<BlockHeader*>(block) - 1;
    if (header->state != block_in_use)
        run_error_at_call(204);
    return header;
}

void drop_released_top_blocks()
{
    while (top_block != no_block && header_at(top_block)->state == block_released) {
        top = top_block;
        top_block = header_at(top_block)->previous;
    }
}

} // namespace

void set_up_memory()
{
    MemoryRegion region = process_memory_region();
    region_base = region.base;
    region_size = region.size;
    release_process_memory();
}

void* allocate_memory(size_t size)
{
    size = payload_size(size);
    if (!fits(top, size))
        run_error_at_call(203);
    BlockHeader* header = header_at(top);
    *header = {size, top_block, block_in_use};
    top_block = top;
    top += sizeof(BlockHeader) + size;
    return header + 1;
}

void* resize_memory(void* block, size_t size)
{
    BlockHeader* header = owned_header(block);
    size = payload_size(size);
    if (offset_of(header) == top_block) {
        if (!fits(top_block, size))
            run_error_at_call(203);
        header->size = size;
        top = top_block + sizeof(BlockHeader) + size;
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
    top = 0;
    top_block = no_block;
}

size_t memory_blocks_in_use()
{
    size_t count = 0;
    for (size_t block = top_block; block != no_block; block = header_at(block)->previous) {
        if (header_at(block)->state == block_in_use)
            ++count;
    }
    return count;
}
