/*
 * Defines the shared fault records, zeroed at load: no fault pending.
 */
#include "faults/fault_state.h"

constinit FaultState fault_state{};
