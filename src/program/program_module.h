// The program's own module: the two values it reads, and its finish routine.
#pragma once

#include <cstdint>

#include "streams/text_string.h"

struct ProgramVariables {
    int32_t input_number;
    TextString input_line;
};

extern constinit ProgramVariables program_variables;

// Releases input_line and leaves it empty.
void finish_program_module();
