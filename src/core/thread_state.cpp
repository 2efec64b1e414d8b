/*
 * Defines the single record behind thread_state(), zeroed before any code runs.
 */
#include "core/thread_state.h"

constinit ThreadState main_thread_state{};
