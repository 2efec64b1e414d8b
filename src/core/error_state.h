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
