// The module table: what each part of the program sets up at the start and tears down at
// the end, in order.
#pragma once

#include <cstdint>

#include "streams/text_string.h"

struct ModuleEntry {
    void (*start)();
    void (*finish)();
};

// The program's process-wide state.
struct ProgramState {
    // How many entries, counted from the first, have completed their start step.
    int32_t modules_started;
    int32_t input_number;
    TextString input_line;
    // The memory manager is set up once per process, by the first start_process.
    bool process_services_ready;
};

extern constinit ProgramState program_state;

void start_modules();
void finish_modules();
void start_process();
void finish_program_module();
