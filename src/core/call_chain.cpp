// The walk of the frame chain for the report. It reads only links that lie on the current
// thread's stack between the current stack position and the stack base, so a corrupted chain
// ends the walk instead of faulting; the guard around the written walk catches what slips by.
#include "core/cleanup_frame.h"
#include "core/thread_state.h"
#include "platform/platform.h"
#include "program/error_report.h"
#include "streams/writers.h"

static FrameLink read_frame_link(FrameReference frame, uintptr_t stack_position, uintptr_t ceiling)
{
    auto address = reinterpret_cast<uintptr_t>(frame);
    if (address < stack_position || address > ceiling || ceiling - address < sizeof(FrameLink))
        return {nullptr, 0};
    return *frame;
}

// Hands each return address, outward from frame, to visit. The frame reference is compared,
// not the link read, so that the walk stops on any chain that does not rise towards the stack
// base: a loop in a corrupted chain ends it too. `previous` is the walker's own frame.
template <typename Visit>
__attribute__((noinline)) static void walk(FrameReference frame, uintptr_t previous, Visit visit)
{
    auto stack_position = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t ceiling = current_stack_base();
    for (uint32_t count = 0;;) {
        auto address = reinterpret_cast<uintptr_t>(frame);
        if (address <= previous || address >= ceiling)
            return;
        previous = address;
        FrameLink link = read_frame_link(frame, stack_position, ceiling);
        frame = link.caller;
        if (link.return_address == 0)
            return;
        visit(link.return_address);
        if (frame == nullptr)
            return;
        if (++count > call_chain_limit)
            return;
    }
}

#define OWN_FRAME() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))

void capture_call_chain(FrameReference frame, CallChain& chain)
{
    chain.count = 0;
    walk(frame, OWN_FRAME(), [&chain](CodeAddress address) {
        constexpr uint32_t capacity = sizeof(chain.return_addresses) / sizeof(CodeAddress);
        if (chain.count < capacity)
            chain.return_addresses[chain.count++] = address;
    });
}

// The chain an unwinding of this error captured, if there is one: its own frames are gone.
static const CallChain* captured_chain(FrameReference frame)
{
    const UnwindEntry* entry = thread_state().unwind_entries;
    if (entry == nullptr || entry->frame != frame || entry->address != error_address)
        return nullptr;
    return &entry->call_chain;
}

static void write_address_line(TextStream& stream, CodeAddress address)
{
    write_short_text(0, stream, format_address_line(address));
    finish_output_line(stream);
}

// An error or a fault during the walk ends the walk alone: the report goes on with its closing
// line, and the exit status stays as the halt set it.
void write_call_chain(TextStream& stream, FrameReference frame)
{
    CleanupFrame guard;
    bool resumed = CLEANUP_FRAME_RESUMED(guard);
    if (!resumed) {
        push_cleanup_frame(guard);
        if (const CallChain* chain = captured_chain(frame)) {
            for (uint32_t i = 0; i < chain->count; ++i)
                write_address_line(stream, chain->return_addresses[i]);
        } else {
            walk(frame, OWN_FRAME(),
                 [&stream](CodeAddress address) { write_address_line(stream, address); });
        }
    }
    pop_cleanup_frame();
    if (resumed)
        discard_unwind();
}
