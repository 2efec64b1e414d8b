/*
 * Start-up fills the process-wide state first, then opens this thread's five streams over the
 * three stored handles.
 */
#include "streams/standard_streams.h"

#include "streams/standard_handles.h"
#include "streams/stream_process_state.h"

constinit StreamThreadState main_thread_streams{};

void set_up_streams()
{
    stream_process_state.default_code_page = static_cast<uint16_t>(GetACP());
    attach_standard_streams();
    thread_streams().io_result = 0;
}

void attach_standard_streams()
{
    // Must come first: the handles are read below, and attach_stream sets a flush hook only on a
    // handle already stored.
    store_standard_handles();
    const StreamProcessState& process = stream_process_state;
    StreamThreadState& streams = thread_streams();
    attach_stream(streams.input_stream, mode_input, process.standard_input_handle);
    attach_stream(streams.output_stream, mode_output, process.standard_output_handle);
    attach_stream(streams.error_output_stream, mode_output, process.standard_error_handle);
    // Shares its handle with output_stream but buffers separately, so bytes reach the OS in drain
    // order.
    attach_stream(streams.report_stream, mode_output, process.standard_output_handle);
    attach_stream(streams.report_error_stream, mode_output, process.standard_error_handle);
}
