// A halt during the termination starts it again from the top; the abandoned run is never
// resumed. Failures here are not examined: a failed write leaves io_result set and the
// later writes do nothing, while the other steps still run.
#include "frame/termination.h"

#include "core/error_state.h"
#include "core/halt.h"
#include "core/memory.h"
#include "frame/error_report.h"
#include "frame/modules.h"
#include "platform/platform.h"
#include "streams/standard_streams.h"
#include "streams/writers.h"

static void flush_if_output(TextStream& stream)
{
    if (stream.mode == mode_output)
        flush_stream(stream);
}

void flush_standard_streams()
{
    StreamThreadState& streams = thread_streams();
    flush_if_output(streams.output_stream);
    flush_if_output(streams.error_output_stream);
    flush_if_output(streams.report_stream);
    flush_if_output(streams.report_error_stream);
}

void run_termination()
{
    if (error_state.error_address != no_address)
        write_error_report();
    flush_standard_streams();
    finish_modules();
    // After an error of the memory manager itself its bookkeeping is not trusted.
    if (error_state.error_code != 203 && error_state.error_code != 204)
        release_process_memory();
}

void end_program()
{
    run_termination();
    end_process();
}

void end_process()
{
    SetUnhandledExceptionFilter(nullptr);
    ExitProcess(error_state.exit_code);
}
