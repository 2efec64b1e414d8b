// What the stream layer keeps for the whole process and writes at start-up: the standard
// handles and the default code page.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct StreamProcessState {
    // The handles as GetStdHandle gave them; 0 until attach_standard_streams asks.
    HANDLE standard_input_handle;
    HANDLE standard_output_handle;
    HANDLE standard_error_handle;
    // Set from GetACP at start-up and never changed: what the tag 0 stands for.
    uint16_t default_code_page;
};

extern constinit StreamProcessState stream_process_state;
