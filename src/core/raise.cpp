// The raising forms. Each records where the error happened before anything else runs, so
// the report names the place whatever the way out does.
#include "core/raise.h"

#include "core/cleanup_frame.h"
#include "core/thread_state.h"

// The place of an error is the return address of the raising call and the frame link of the
// routine that made it. Reading them needs this function's own frame, so the raising forms
// are never inlined.
#define CALLER_ADDRESS() reinterpret_cast<CodeAddress>(__builtin_return_address(0))
#define CALLER_FRAME() (static_cast<FrameReference>(__builtin_frame_address(0))->caller)

__attribute__((noinline)) void check_io()
{
    ThreadState& state = thread_state();
    if (state.io_result == 0)
        return;
    // Cleared before raising, so that the report and the flushes of the termination still
    // write: they do nothing while io_result is nonzero.
    uint16_t code = state.io_result;
    state.io_result = 0;
    run_error(code, CALLER_ADDRESS(), CALLER_FRAME());
}

void run_error(uint32_t code, CodeAddress address, FrameReference frame)
{
    error_state.error_code = static_cast<uint16_t>(code);
    error_state.error_address = address;
    error_state.error_frame = frame;
    if (thread_state().cleanup_chain != nullptr)
        start_unwind(address, frame);
    halt(error_state.error_code);
}

__attribute__((noinline)) void run_error_at_call(uint32_t code)
{
    run_error(code, CALLER_ADDRESS(), CALLER_FRAME());
}

__attribute__((noinline)) void halt_with_error(uint16_t code)
{
    error_state.error_code = code;
    error_state.error_address = CALLER_ADDRESS();
    error_state.error_frame = CALLER_FRAME();
    halt(error_state.error_code);
}

void halt(uint32_t code)
{
    error_state.exit_code = code;
    end_program();
}
