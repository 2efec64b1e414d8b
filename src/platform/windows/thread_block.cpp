// The thread information block, reached through FS: its second word is the stack base.
#include "platform/platform.h"

uintptr_t current_stack_base()
{
    uintptr_t base;
    asm("movl %%fs:4, %0" : "=r"(base));
    return base;
}
