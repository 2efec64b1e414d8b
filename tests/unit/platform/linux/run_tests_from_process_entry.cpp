// The platform tests run inside the port's own process start: the C library's main() hands over
// to it, it sets the process up as for the program (SIGPIPE and SIGXFSZ blocked, the fault
// signals unblocked, the main thread on its own stack) and hands over to process_entry(), which
// here runs the tests instead of the main sequence.
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

int kept_argument_count = 0;
char** kept_arguments = nullptr;

// process_entry() takes no arguments; glibc hands them to the initialisers as well.
__attribute__((constructor)) void keep_arguments(int count, char** arguments, char**)
{
    kept_argument_count = count;
    kept_arguments = arguments;
}

} // namespace

void process_entry()
{
    testing::InitGoogleTest(&kept_argument_count, kept_arguments);
    std::exit(RUN_ALL_TESTS());
}
