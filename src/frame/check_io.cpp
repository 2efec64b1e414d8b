#include "frame/check_io.h"

#include "core/raise.h"
#include "streams/standard_streams.h"

__attribute__((noinline)) void check_io()
{
    StreamThreadState& streams = thread_streams();
    if (streams.io_result == 0)
        return;
    // Cleared before raising, so that the report and the flushes of the termination still
    // write: they do nothing while io_result is nonzero.
    uint16_t code = streams.io_result;
    streams.io_result = 0;
    run_error(code, CALLER_ADDRESS(), CALLER_FRAME());
}
