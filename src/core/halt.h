// The ends of a run that look at no cleanup frame. None of them returns.
#pragma once

#include <cstdint>

// Records the error at its call and halts.
[[noreturn]] void halt_with_error(uint16_t code);

// Sets the exit status and ends the program.
[[noreturn]] void halt(uint32_t code);

// The end of every run, normal or not: defined by the frame of the program above, which
// knows what a run leaves behind.
[[noreturn]] void end_program();
