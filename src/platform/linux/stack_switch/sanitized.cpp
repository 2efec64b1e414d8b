// The sanitizer keeps each thread's stack bounds, and must be told that the thread moves to a
// stack of its own, never to return.
#include "platform/linux/stack_switch.h"

extern "C" void __sanitizer_start_switch_fiber(void** fake_stack_save, const void* bottom,
                                               size_t size);
extern "C" void __sanitizer_finish_switch_fiber(void* fake_stack_save, const void** bottom_old,
                                                size_t* size_old);

void before_switching_stacks(uintptr_t bottom, size_t size)
{
    __sanitizer_start_switch_fiber(nullptr, reinterpret_cast<const void*>(bottom), size);
}

void after_switching_stacks()
{
    const void* old_bottom;
    size_t old_size;
    __sanitizer_finish_switch_fiber(nullptr, &old_bottom, &old_size);
}
