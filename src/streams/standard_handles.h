// The process's standard handles as the streams keep them, and the code pages of a console.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// Stores each standard handle that has not been asked for yet.
void store_standard_handles();

bool is_standard_handle(HANDLE handle);

// Whose code page a stream takes: the system's ANSI page (two kinds name it), or the
// console's for input or for output.
enum class CodePageKind : uint8_t { ansi = 0, console_input = 1, console_output = 2, ansi_too = 3 };

uint16_t console_code_page(CodePageKind kind);
