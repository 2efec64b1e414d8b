// From the process's entry to the main sequence.
#include "main/main_sequence.h"
#include "main/program_start.h"
#include "platform/platform.h"

void process_entry() { enter_program(main_sequence); }
