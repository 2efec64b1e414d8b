// The end of a run: the report, the flushes, the finish routines, the exit.
#pragma once

void run_termination();
void flush_standard_streams();
[[noreturn]] void end_process();
