// The walk of the frame chain that the report shows. It reads only links that lie on the
// current thread's stack between the current stack position and the stack base, so a
// corrupted chain ends the walk instead of faulting.
#pragma once

#include <cstdint>

#include "core/error_state.h"
#include "platform/platform.h"

// The walk visits at most this many links plus one.
constexpr uint16_t call_chain_limit = 8;

// The return addresses a walk found, in order, for a walk that has to be written later.
struct CallChain {
    uint32_t count;
    CodeAddress return_addresses[call_chain_limit + 1];
};

inline FrameLink read_frame_link(FrameReference frame, uintptr_t stack_position, uintptr_t ceiling)
{
    auto address = reinterpret_cast<uintptr_t>(frame);
    if (address < stack_position || address > ceiling || ceiling - address < sizeof(FrameLink))
        return {nullptr, 0};
    return *frame;
}

// Hands each return address, outward from frame, to visit, stopping at the first link that
// does not rise, lies outside the stack, holds no return address or has no caller. The frame
// reference is compared, not the link read, so that the walk stops on any chain that does not
// rise towards the stack base: a loop in a corrupted chain ends it too. `previous` is the
// frame of the walk's caller.
template <typename Visit> __attribute__((noinline)) void
walk_call_chain(FrameReference frame, uintptr_t previous, Visit visit)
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

// Walks the chain now, for an unwinding that will abandon its frames.
void capture_call_chain(FrameReference frame, CallChain& chain);

// The chain an unwinding of the pending error captured, if there is one: its own frames are
// gone by the time the report is written.
const CallChain* captured_call_chain(FrameReference frame);
