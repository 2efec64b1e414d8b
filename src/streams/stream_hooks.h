// The transfer hooks of the standard streams: one OS call per buffer in each direction.
#pragma once

#include "streams/text_stream.h"

// Refills an input buffer with one read of up to the buffer size; leaves the buffer end at 0
// when the data has ended or the read failed. Once a console has given the end of its data,
// the stream keeps it and reads no more.
void fill_buffer(TextStream& stream);

// Hands the waiting bytes to the OS with one write and empties the buffer, whether the write
// succeeded or not; stores 101 when the handle took fewer bytes.
void drain_buffer(TextStream& stream);
