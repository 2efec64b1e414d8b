// The run-time error report on standard error: the code and the address, the address lines
// of the calling activations, an empty line. It takes no memory from the memory manager.
#pragma once

#include <cstdint>

#include "core/error_state.h"
#include "streams/short_text.h"
#include "streams/text_stream.h"

void write_error_report();

// Eight upper-case hexadecimal digits, most significant first.
ShortText format_hex_address(uint32_t value);

// "  $" and the eight digits.
ShortText format_address_line(CodeAddress address);

// One address line per calling activation outward from frame, stopping at the first link that
// does not rise, lies outside the stack, holds no return address or has no caller. When the
// chain was captured by the unwinding of this very error, the captured addresses are written.
void write_call_chain(TextStream& stream, FrameReference frame);
