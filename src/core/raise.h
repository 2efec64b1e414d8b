// The raising forms that may hand over to the cleanup frames. Neither returns.
#pragma once

#include <cstdint>

#include "core/error_state.h"

// Records the error, then hands over to the cleanup frames if any are active, else halts.
[[noreturn]] void run_error(uint32_t code, CodeAddress address, FrameReference frame);

// run_error placed at the return address of this call, in the frame of its caller.
[[noreturn]] void run_error_at_call(uint32_t code);
