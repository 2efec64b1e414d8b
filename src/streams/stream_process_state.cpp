/*
 * Zeroed before any code runs, so each handle starts unasked.
 */
#include "streams/stream_process_state.h"

constinit StreamProcessState stream_process_state{};
