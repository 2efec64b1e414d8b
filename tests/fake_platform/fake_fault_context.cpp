/*
 * Reads and rewrites the view stored directly in the test's exception pointers.
 */
#include "fake_platform/fake_fault_context.h"

FaultView read_fault_view(EXCEPTION_POINTERS* pointers) { return pointers->view; }

void set_fault_instruction_pointer(EXCEPTION_POINTERS* pointers, uintptr_t address)
{
    pointers->view.instruction_pointer = address;
}
