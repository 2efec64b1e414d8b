// The code page a stream's bytes are in, as the system gives it for each kind of stream.
#pragma once

#include <cstdint>

// Whose code page a stream takes: the system's ANSI page (two kinds name it), or the
// console's for input or for output.
enum class CodePageKind : uint8_t { ansi = 0, console_input = 1, console_output = 2, ansi_too = 3 };

uint16_t console_code_page(CodePageKind kind);
