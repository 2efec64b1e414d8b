/*
 * Defines the error record, zeroed at compile time: no error pending.
 */
#include "core/error_state.h"

constinit ErrorState error_state{};
