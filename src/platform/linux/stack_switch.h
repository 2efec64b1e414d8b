// What the process start tells a sanitizer when the main thread moves to its own stack. The
// build links one of the two sources in stack_switch/: the sanitizer's hooks, or nothing.
#pragma once

#include <cstddef>
#include <cstdint>

// Just before the switch, with the bounds of the stack that the thread moves to for good.
void before_switching_stacks(uintptr_t bottom, size_t size);

// The first thing on the new stack.
void after_switching_stacks();
