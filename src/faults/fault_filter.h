// The fault filter: processor faults that nothing else handles become run-time errors raised
// at the faulting instruction. A fault it does not take goes to the system, which ends the
// process without a report.
#pragma once

#include <cstdint>

#include "core/error_state.h"
#include "platform/platform.h"

void record_fault_stack_segment();

LONG WINAPI fault_filter(EXCEPTION_POINTERS* pointers);

// Whether the instruction at the address is a prefetch, whose access violation is spurious.
bool faulted_on_prefetch(CodeAddress address);

// Entered by redirecting the faulting thread, never called: it runs on the stack of the fault
// and raises the newest pending fault as a run-time error placed at the faulting instruction.
// Written in assembly, under this name on every target.
[[noreturn]] void resume_after_fault() asm("resume_after_fault");
