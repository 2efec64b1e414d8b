// What the process start learnt and set up, for the rest of the emulation, and the reads of the
// process's own memory that never fault.
#pragma once

#include <cstddef>
#include <cstdint>

// The start shared by both entry points: `initial_stack` is where the kernel laid out argc,
// argv, the environment and the auxiliary vector. Sets the process up and hands over to
// process_entry on the main thread's own stack.
[[noreturn]] void start_from_initial_stack(uintptr_t* initial_stack);

// The environment as the kernel passed it ("NAME=value" entries ended by a null one); null
// before the start.
const char* const* process_environment();

// The main thread's stack, as start_from_initial_stack made it, from `base` to `top`: at the
// bottom the signal stack, which is also the room where a thread that has overflowed goes on
// to report, `signal_stack` bytes; above it the tripwire, one page without access, an access
// to which is a stack overflow; above that the stack the thread runs on. `own` is false where
// no reservation could be had and these lie in the stack the kernel gave the thread; `base` is
// zero where not even that held the room.
struct MainStack {
    uintptr_t base;
    uintptr_t top;
    bool own;
    size_t signal_stack;
};
const MainStack& main_stack();

// The signal stack that fits in `room` bytes of the kernel's stack (whole pages, from the
// bottom of what it mapped up to the start's frame) with the tripwire and the stack the thread
// goes on with: 64 KiB, less where that does not fit, down to 16 KiB; zero below that.
size_t signal_stack_fitting(uintptr_t room);

// Has the kernel run the fault handlers on the signal stack at the bottom of the main thread's
// stack; nothing where there is none.
void use_signal_stack();

// Copies `count` bytes of the own process from `address`. Returns how many could be copied, or
// the kernel's -errno when not one: never a fault, on memory that is not mapped either.
long read_own_memory(const void* address, void* buffer, size_t count);

// Gives back to the address space the part of the main thread's own stack that the limits of
// address space and data leave the memory manager; called once, before the memory manager's
// first reservation. Nothing when no limit is set.
void fit_main_stack_to_limits();
