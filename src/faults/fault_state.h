// The fault records, process-wide: what the fault filter needs to know of the main thread and
// of the processor, and the faults it has mapped but not yet raised.
#pragma once

#include <cstdint>

#include "core/error_state.h"

// A fault that the filter has mapped and that resume_after_fault has not yet raised.
struct PendingFault {
    CodeAddress fault_address;
    uint8_t code;
    bool reset; // whether the floating-point state is reset before the error is raised
};

constexpr uint8_t pending_fault_slots = 16;

struct FaultState {
    // The stack-segment selector of the main thread; a fault in another segment is not ours.
    uint32_t fault_stack_segment;
    // A stack: the newest fault is in the slot pending_fault_count - 1.
    PendingFault pending_faults[pending_fault_slots];
    uint8_t pending_fault_count;
    bool has_vector_unit;
    // Set only around the probe instruction, whose refusal the filter then takes as the answer.
    bool probing_vector_unit;
};

extern constinit FaultState fault_state;
