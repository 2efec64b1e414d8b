// The module table: what each part of the program sets up at the start and tears down at
// the end, in order. The table is the program's own; the frame runs it.
#pragma once

#include <cstdint>

struct ModuleEntry {
    void (*start)();
    void (*finish)();
};

struct ModuleTable {
    const ModuleEntry* entries;
    int32_t count;
};

// Defined by the program on top of the frame; its first entry is the process's, start_process.
extern const ModuleTable module_table;

struct ModuleState {
    // How many entries, counted from the first, have completed their start step.
    int32_t modules_started;
};

extern constinit ModuleState module_state;

void start_modules();
void finish_modules();

// The start routine of the process: the process-wide services, the processor's state, the
// streams.
void start_process();
