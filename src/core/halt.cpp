/*
 * Stores the exit status, and for an error its code and place, before end_program runs.
 */
#include "core/halt.h"

#include "core/error_state.h"

// Inlined, it would record its caller's caller.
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
