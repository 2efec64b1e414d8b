/*
 * Defines the one stream state of the process, zero-filled before any code runs.
 */
#include "streams/stream_settings.h"

constinit StreamProcessState stream_process_state{};
