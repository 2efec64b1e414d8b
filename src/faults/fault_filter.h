// The fault filter: processor faults that nothing else handles become run-time errors raised
// at the faulting instruction. A fault it does not take goes to the system, which ends the
// process without a report.
#pragma once

#include <cstdint>

#include "core/error_state.h"
#include "platform/platform.h"

// The stack-segment selector of the main thread; a fault in another segment is not ours.
extern uint32_t fault_stack_segment;

void record_fault_stack_segment();

// A fault that the filter has mapped and that resume_after_fault has not yet raised.
struct PendingFault {
    CodeAddress fault_address;
    uint8_t code;
    bool reset; // whether the floating-point state is reset before the error is raised
};

constexpr uint8_t pending_fault_slots = 16;

// A stack: the newest fault is in the slot pending_fault_count - 1.
extern PendingFault pending_faults[pending_fault_slots];
extern uint8_t pending_fault_count;

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers);

// Whether the instruction at the address is a prefetch, whose access violation is spurious.
bool faulted_on_prefetch(CodeAddress address);

// Entered by redirecting the faulting thread, never called: it runs on the stack of the fault
// and raises the newest pending fault as a run-time error placed at the faulting instruction.
// Written in assembly, under this name on every target.
[[noreturn]] void resume_after_fault() asm("resume_after_fault");
