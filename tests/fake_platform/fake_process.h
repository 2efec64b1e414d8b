// Running the runtime as a "process" inside a test: ExitProcess jumps back to the run helper,
// which hands the exit code to the test. A jump, not an exception: the main sequence is
// entered with no frame link, which an unwinder could not pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// Runs the body; returns the exit code when it ends through ExitProcess, or nothing when it
// returns. The jump back skips every frame in between, so at the call that ends the run the
// body must hold nothing that has a destructor.
std::optional<uint32_t> run_until_exit(const std::function<void()>& body);

// The whole program through process_entry; returns its exit code.
uint32_t run_process();

// Called by the fake's ExitProcess.
[[noreturn]] void end_fake_process(uint32_t status);

// Every global of the runtime as at load, and the memory manager set up again.
void reset_runtime_globals();

// How many blocks the memory manager has handed out and not yet released, counted in its
// regions: for checks that a run gave back what it took.
size_t memory_blocks_in_use();

// The floating-point control state the test runner started with. The runtime's start-up
// unmasks exceptions that the test framework does not expect to trap.
void restore_floating_point();
