// Without a sanitizer nothing keeps the thread's stack bounds: the switch needs no word.
#include "platform/linux/stack_switch.h"

void before_switching_stacks(uintptr_t, size_t) {}

void after_switching_stacks() {}
