// The value readers of the main sequence. Each stops at once while io_result is nonzero,
// stores 104 on an output stream and 103 on a stream not open for input, and treats the end
// of the data, or a failed refill, as the end of its value. None of them raises.
#pragma once

#include <cstdint>

#include "streams/text_stream.h"
#include "streams/text_string.h"

// Skips blanks across lines and reads one number token; 106 when it is not a 32-bit whole
// number. The destination is 0 unless a number was read.
void read_integer(TextStream& stream, int32_t& destination);

// Consumes the rest of the current line and one line end: LF, CR LF or a lone CR.
void finish_input_line(TextStream& stream);

// Copies line bytes from the buffer in one move, up to maximum bytes, a line end or the
// marker, refilling as needed. Returns the count copied.
int32_t read_line_chunk(TextStream& stream, uint8_t* destination, int32_t maximum);

// Reads the rest of the current line, without its line end, into the destination, which the
// caller has emptied, re-encoded into the target code page. Ends the program with 203 when
// memory runs out.
void read_text_line(TextStream& stream, TextString& destination, uint16_t target_code_page);
