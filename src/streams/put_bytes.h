// Moving bytes into an output buffer in blocks, handing each full buffer to the transfer hook
// only when another byte must go in. Neither looks at io_result or the mode.
#pragma once

#include <cstdint>

#include "streams/text_stream.h"

void put_bytes(TextStream& stream, const uint8_t* source, int32_t count);
void put_blanks(TextStream& stream, int32_t count);
