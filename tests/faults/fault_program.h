// A fault program: the runtime with a body of its own in place of the main sequence. The body
// writes to standard output what the report on standard error should hold, so that the runner
// can compare the two without knowing any address of the build.
#pragma once

#include <cstddef>

#include "core/error_state.h"
#include "streams/short_text.h"

// Each program defines it. It runs after start_modules with the frame reference none, as the
// main sequence does, so a walk from below ends with the return address into it.
void fault_body();

// The label of the faulting instruction, set in the program's assembly as `fault_point:`.
// A program holds one, in a routine that is never inlined or cloned.
extern "C" const char fault_point[] asm("fault_point");

inline CodeAddress fault_point_address() { return reinterpret_cast<CodeAddress>(fault_point); }

// A line of its own on standard output, handed to the OS at once.
void announce(const ShortText& text);

// A line "<label>XXXXXXXX", the value in eight hexadecimal digits.
void announce_value(const ShortText& label, uint32_t value);

// "fault $XXXXXXXX": the address the report's first two lines should name.
void announce_fault(CodeAddress address);

// "walk $XXXXXXXX": one line the report's walk should show.
void announce_walk_line(CodeAddress return_address);

// "walk $XXXXXXXX" for the return address of every frame link from this one outward, up to the
// frame reference none: the lines the report's walk should show.
void announce_walk(FrameReference frame);

// Takes all the memory the memory manager has left for ordinary blocks but room bytes, a
// multiple of 16; the room it keeps for the error machinery stays.
void fill_memory_leaving(size_t room);

// The frame link of the routine that calls it.
#define OWN_FRAME() static_cast<FrameReference>(__builtin_frame_address(0))

// Body attribute: keeps no frame link, like the main sequence.
#define WITHOUT_FRAME_LINK __attribute__((optimize("omit-frame-pointer")))

// For the routines that fault: their frame link must stay where the report will look for it.
#define FAULTING_ROUTINE __attribute__((noinline, noclone))
