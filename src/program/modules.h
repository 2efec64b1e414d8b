// The module table: what each part of the program sets up at the start and tears down at
// the end, in order.
#pragma once

#include <cstdint>

#include "streams/text_string.h"

struct ModuleEntry {
    void (*start)();
    void (*finish)();
};

// How many entries, counted from the first, have completed their start step.
extern int32_t modules_started;

extern int32_t input_number;
extern TextString input_line;

void start_modules();
void finish_modules();
void start_process();
void finish_program_module();
