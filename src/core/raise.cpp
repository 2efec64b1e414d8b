// The raising forms. Each records where the error happened before anything else runs, so
// the report names the place whatever the way out does.
#include "core/raise.h"

#include "core/cleanup_frame.h"
#include "core/halt.h"
#include "core/thread_state.h"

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
