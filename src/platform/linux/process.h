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

// The main thread's stack, as start_from_initial_stack made it: from `base` to `top`, of which
// everything from `committed` up may be used (the signal stack lies above `top`, in the same
// reservation). The range from `base` to `committed` is the guard: an access there is a stack
// overflow. `own` is false when no reservation could be had and the thread runs on the stack
// the kernel gave it (then only `top` is known).
struct MainStack {
    uintptr_t base;
    uintptr_t committed;
    uintptr_t top;
    bool own;
};
const MainStack& main_stack();

// Where the fault handlers run: 64 KiB just above the main thread's own stack, in the same
// reservation, or a mapping of their own where the thread keeps the kernel's stack; null when
// not even that could be had.
constexpr size_t signal_stack_size = 64 * 1024;
void* signal_stack();

// Makes the upper part of the guard usable, once, so that the thread that has overflowed has
// room to report; the lowest page stays a guard. False when it was spent already or the kernel
// refused.
bool spend_stack_guard();

// Copies `count` bytes of the own process from `address`. Returns how many could be copied, or
// the kernel's -errno when not one: never a fault, on memory that is not mapped either.
long read_own_memory(const void* address, void* buffer, size_t count);

// Gives back to the address space the part of the main thread's own stack that the limits of
// address space and data leave the memory manager; called once, before the memory manager's
// first reservation. Nothing when no limit is set.
void fit_main_stack_to_limits();
