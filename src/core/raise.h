// The raising forms and the ends of a run. None of them returns.
#pragma once

#include <cstdint>

#include "core/error_state.h"

// Turns a nonzero io_result into a run-time error placed just behind this call.
void check_io();

// Records the error, then hands over to the cleanup frames if any are active, else halts.
[[noreturn]] void run_error(uint32_t code, CodeAddress address, FrameReference frame);

// run_error placed at the return address of this call, in the frame of its caller.
[[noreturn]] void run_error_at_call(uint32_t code);

// Records the error at its call and halts without looking at the cleanup frames.
[[noreturn]] void halt_with_error(uint16_t code);

[[noreturn]] void halt(uint32_t code);
[[noreturn]] void end_program();
