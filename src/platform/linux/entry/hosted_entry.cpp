// The entry of the executables that run on the C library: the unit tests of this platform,
// which link GoogleTest, and the sanitized port, whose sanitizers need the C library's start.
// The C library passes on the argument array as the kernel laid it out on the initial stack,
// just above the argument count, so the same start runs from here.
#include <cstdint>

#include "platform/linux/process.h"

int main(int, char** arguments)
{
    start_from_initial_stack(reinterpret_cast<uintptr_t*>(arguments) - 1);
}
