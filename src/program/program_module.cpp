/*
 * Defines the storage for the program's input and the table of its start and finish steps.
 */
#include "program/program_module.h"

#include "frame/modules.h"

constinit ProgramVariables program_variables{};

void finish_program_module() { release_text(program_variables.input_line); }

// Null stands where an entry has no such step.
static constexpr ModuleEntry program_modules[] = {
    {start_process, nullptr},
    {nullptr, finish_program_module},
};

constinit const ModuleTable module_table = {program_modules,
                                            sizeof(program_modules) / sizeof(program_modules[0])};
