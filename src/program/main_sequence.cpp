// The program itself. Every stream operation is followed by its own check, so a failed
// operation is never followed by another one, and each check is a place of its own.
#include "program/main_sequence.h"

#include "core/halt.h"
#include "frame/check_io.h"
#include "frame/modules.h"
#include "program/program_module.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

// The main sequence keeps no frame link of its own: it runs with the frame reference none,
// which is where every walk of the frame chain ends.
__attribute__((optimize("omit-frame-pointer"))) void main_sequence()
{
    start_modules();
    StreamThreadState& streams = thread_streams();
    ProgramVariables& variables = program_variables;
    read_integer(streams.input_stream, variables.input_number);
    check_io();
    finish_input_line(streams.input_stream);
    check_io();
    release_text(variables.input_line);
    read_text_line(streams.input_stream, variables.input_line, 0);
    check_io();
    finish_input_line(streams.input_stream);
    check_io();
    write_integer(0, streams.output_stream, 0);
    check_io();
    finish_output_line(streams.output_stream);
    check_io();
    end_program();
}
