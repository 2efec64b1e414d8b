// The run-time error report on standard error: the code and the address, the address lines
// of the calling activations, an empty line. It takes no memory from the memory manager.
#pragma once

#include <cstdint>

#include "core/error_state.h"
#include "streams/short_text.h"
#include "streams/text_stream.h"

// The walk writes at most this many lines plus one.
constexpr uint16_t default_call_chain_limit = 8;
extern uint16_t call_chain_limit;

// The return addresses a walk found, in order, for a walk that has to be written later.
struct CallChain {
    uint32_t count;
    CodeAddress return_addresses[default_call_chain_limit + 1];
};

void write_error_report();

// Eight upper-case hexadecimal digits, most significant first.
ShortText format_hex_address(uint32_t value);

// "  $" and the eight digits.
ShortText format_address_line(CodeAddress address);

// One address line per calling activation outward from frame, stopping at the first link that
// does not rise, lies outside the stack, holds no return address or has no caller. When the
// chain was captured by the unwinding of this very error, the captured addresses are written.
void write_call_chain(TextStream& stream, FrameReference frame);

// Walks the chain now, by the same rules, for an unwinding that will abandon its frames.
void capture_call_chain(FrameReference frame, CallChain& chain);
