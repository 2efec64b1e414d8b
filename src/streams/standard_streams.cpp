#include "streams/standard_streams.h"

#include "core/thread_state.h"
#include "streams/text_stream.h"

constinit StandardStreams main_thread_streams{};

static void store_standard_handle(HANDLE& stored, DWORD which)
{
    if (stored == nullptr)
        stored = GetStdHandle(which);
}

void attach_standard_streams()
{
    StreamProcessState& process = stream_process_state;
    store_standard_handle(process.standard_input_handle, STD_INPUT_HANDLE);
    store_standard_handle(process.standard_output_handle, STD_OUTPUT_HANDLE);
    store_standard_handle(process.standard_error_handle, STD_ERROR_HANDLE);

    StandardStreams& streams = standard_streams();
    attach_stream(streams.input_stream, mode_input, process.standard_input_handle);
    attach_stream(streams.output_stream, mode_output, process.standard_output_handle);
    attach_stream(streams.error_output_stream, mode_output, process.standard_error_handle);
    attach_stream(streams.report_stream, mode_output, process.standard_output_handle);
    attach_stream(streams.report_error_stream, mode_output, process.standard_error_handle);
}

uint16_t console_code_page(int kind)
{
    switch (kind) {
    case 1:
        return static_cast<uint16_t>(GetConsoleCP());
    case 2:
        return static_cast<uint16_t>(GetConsoleOutputCP());
    default:
        return static_cast<uint16_t>(GetACP());
    }
}

bool is_standard_handle(HANDLE handle)
{
    const StreamProcessState& process = stream_process_state;
    return handle == process.standard_input_handle || handle == process.standard_output_handle ||
           handle == process.standard_error_handle;
}
