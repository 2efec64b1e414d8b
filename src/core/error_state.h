// The run-time error state, process-wide. error_address none means no error is pending and
// no report is written.
#pragma once

#include <cstdint>

using CodeAddress = uintptr_t;
constexpr CodeAddress no_address = 0;

// An activation's frame link as the frame-pointer chain lays it out: the caller's frame
// reference, then the return address into the caller.
struct FrameLink {
    const FrameLink* caller;
    CodeAddress return_address;
};
using FrameReference = const FrameLink*;

struct ErrorState {
    uint16_t error_code;
    CodeAddress error_address;
    FrameReference error_frame;
    // The exit status of the process, set by halt.
    uint32_t exit_code;
};

extern constinit ErrorState error_state;

// The place of an error raised by a call: the return address of the raising call and the frame
// link of the routine that made it. Reading them needs the raising routine's own frame, so a
// routine that uses them is never inlined.
#define CALLER_ADDRESS() reinterpret_cast<CodeAddress>(__builtin_return_address(0))
#define CALLER_FRAME() (static_cast<FrameReference>(__builtin_frame_address(0))->caller)
