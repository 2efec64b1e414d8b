// The process entry of the Windows executable. No C runtime runs before it: the program's
// state is all constant-initialised, so there is nothing to construct.
#include "platform/platform.h"

extern "C" [[noreturn]] void mainCRTStartup() { process_entry(); }
