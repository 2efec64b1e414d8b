// From the process's entry to the main sequence.
#include "frame/program_start.h"
#include "platform/platform.h"
#include "program/main_sequence.h"

void process_entry() { enter_program(main_sequence); }
