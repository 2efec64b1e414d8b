/*
 * Fetches the three process handles once into stream_process_state, then recognises them by value.
 */
#include "streams/standard_handles.h"

#include "streams/stream_process_state.h"

static void store_standard_handle(HANDLE& stored, DWORD which)
{
    // A null answer from GetStdHandle is asked for again on the next call; INVALID_HANDLE_VALUE is
    // not null, so it stays.
    if (stored == nullptr)
        stored = GetStdHandle(which);
}

void store_standard_handles()
{
    StreamProcessState& process = stream_process_state;
    store_standard_handle(process.standard_input_handle, STD_INPUT_HANDLE);
    store_standard_handle(process.standard_output_handle, STD_OUTPUT_HANDLE);
    store_standard_handle(process.standard_error_handle, STD_ERROR_HANDLE);
}

bool is_standard_handle(HANDLE handle)
{
    const StreamProcessState& process = stream_process_state;
    return handle == process.standard_input_handle || handle == process.standard_output_handle ||
           handle == process.standard_error_handle;
}
