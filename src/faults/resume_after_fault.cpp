// Where a faulting thread goes on: it raises the newest pending fault as a run-time error, as
// though the faulting instruction had called run_error.
#include "core/raise.h"
#include "faults/fault_filter.h"
#include "faults/fault_state.h"
#include "faults/floating_point.h"

// A call of run_error as it lies on the stack: the return address, then the arguments.
struct FaultCall {
    CodeAddress return_address;
    uint32_t code;
    CodeAddress address;
    FrameReference frame;
};

using RunError = void (*)(uint32_t, CodeAddress, FrameReference);

// Takes the newest slot off the stack of pending faults, resets the floating-point state when
// the slot asks for it, and fills in the call; returns where the call goes.
extern "C" __attribute__((used, noinline)) RunError
build_fault_call(FaultCall* call, FrameReference frame) asm("build_fault_call");

RunError build_fault_call(FaultCall* call, FrameReference frame)
{
    if (fault_state.pending_fault_count > 0)
        --fault_state.pending_fault_count;
    const PendingFault& fault = fault_state.pending_faults[fault_state.pending_fault_count];
    if (fault.reset)
        reset_floating_point();
    *call = {fault.fault_address, fault.code, fault.fault_address, frame};
    return run_error;
}

// The thread arrives with the stack pointer and the frame pointer of the fault. Everything at
// or above the stack pointer belongs to the faulting routine, so the call is built below it,
// aligned as a call from compiled code would be, and entered by a jump: run_error then finds
// the fault address as its return address and the frame pointer of the fault as its caller's
// frame, exactly as if the faulting instruction had called it. Compiled code cannot do this, so
// the routine is assembly only. On an exhausted stack the first push here faults again before
// a slot is taken, and the faults pile up in the filter.
__attribute__((naked)) void resume_after_fault()
{
    asm("andl $-16, %esp\n\t"
        "subl $20, %esp\n\t" // the FaultCall, so that its arguments start on a 16-byte boundary
        "movl %esp, %eax\n\t"
        "subl $4, %esp\n\t"
        "pushl %ebp\n\t" // the frame reference at the fault
        "pushl %eax\n\t"
        "call build_fault_call\n\t"
        "addl $12, %esp\n\t"
        "jmp *%eax");
}
