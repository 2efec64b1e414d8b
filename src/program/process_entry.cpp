// From the process's entry to the main sequence.
#include "platform/platform.h"
#include "program/main_sequence.h"
#include "program/program_start.h"

void process_entry() { enter_program(main_sequence); }
