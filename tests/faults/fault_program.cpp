// The process entry of the fault programs: the real entry's steps, with the program's body
// where the main sequence would be.
#include "fault_program.h"

#include "core/halt.h"
#include "core/memory.h"
#include "frame/error_report.h"
#include "frame/modules.h"
#include "frame/program_start.h"
#include "platform/platform.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

WITHOUT_FRAME_LINK [[noreturn]] static void run_fault_program()
{
    start_modules();
    fault_body();
    end_program();
}

void process_entry() { enter_program(run_fault_program); }

// A fault program reads nothing, so the process is its only module.
static constexpr ModuleEntry fault_program_modules[] = {{start_process, nullptr}};
constinit const ModuleTable module_table = {fault_program_modules, 1};

void announce(const ShortText& text)
{
    TextStream& stream = thread_streams().output_stream;
    write_short_text(0, stream, text);
    finish_output_line(stream);
}

void announce_value(const ShortText& label, uint32_t value)
{
    TextStream& stream = thread_streams().output_stream;
    write_short_text(0, stream, label);
    write_short_text(0, stream, format_hex_address(value));
    finish_output_line(stream);
}

void announce_fault(CodeAddress address)
{
    announce_value(short_text("fault $"), static_cast<uint32_t>(address));
}

void announce_walk_line(CodeAddress return_address)
{
    announce_value(short_text("walk $"), static_cast<uint32_t>(return_address));
}

void announce_walk(FrameReference frame)
{
    for (; frame != nullptr; frame = frame->caller)
        announce_walk_line(frame->return_address);
}

// Commits the manager's reservation from what it has committed up to `end`.
static bool commit_up_to(size_t end)
{
    MemoryState& state = memory_state;
    auto start = reinterpret_cast<uintptr_t>(state.base) + state.committed;
    if (VirtualAlloc(reinterpret_cast<void*>(start), end - state.committed, MEM_COMMIT,
                     PAGE_READWRITE) == nullptr)
        return false;
    state.committed = end;
    return true;
}

void fill_memory_leaving(size_t room)
{
    // A block larger than the image's room moves the manager to its reservation, for good.
    // Where a limit leaves not the commit that the move needs (the block, its header and the
    // room kept for errors, in whole pages), the room is all there is, and the pages the limit
    // still allows are taken out of the manager's reach, so that memory runs out there.
    constexpr size_t needed_by_the_move =
        (memory_block_overhead + memory_room_size + memory_kept_for_errors + page_size - 1) &
        ~(page_size - 1);
    constexpr size_t probed = 64 * 1024;
    if (auto* probe =
            static_cast<uint8_t*>(VirtualAlloc(nullptr, probed, MEM_RESERVE, PAGE_NOACCESS))) {
        if (VirtualAlloc(probe, needed_by_the_move, MEM_COMMIT, PAGE_READWRITE) != nullptr) {
            VirtualFree(probe, 0, MEM_RELEASE);
            release_memory(allocate_memory(memory_room_size));
        } else {
            for (size_t at = 0;
                 at < probed && VirtualAlloc(probe + at, page_size, MEM_COMMIT, PAGE_READWRITE);
                 at += page_size) {
            }
        }
    }
    MemoryState& state = memory_state;
    // Under a data limit only a part of the reservation can be committed, and the commit of
    // the whole block below would run out of memory before the program is where it wants it
    // to: the manager is held to the largest part that can be, found a page at a time.
    if (state.committed < state.reserved && !commit_up_to(state.reserved)) {
        size_t refused = state.reserved;
        while (refused - state.committed > page_size) {
            size_t middle = state.committed + ((refused - state.committed) / 2 & ~(page_size - 1));
            if (!commit_up_to(middle))
                refused = middle;
        }
        state.reserved = state.committed;
    }
    allocate_memory(state.reserved - state.top - memory_block_overhead - memory_kept_for_errors -
                    room);
}
