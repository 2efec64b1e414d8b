// The fault filter: processor faults that nothing else handles become run-time errors raised
// at the faulting instruction.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The stack-segment selector of the main thread; a fault in another segment is not ours.
extern uint32_t fault_stack_segment;

void record_fault_stack_segment();

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers);
