// Processor faults on Linux: signals turned into the exception codes Windows would raise.
#include "platform/platform.h"

// FIXME: no signal handlers yet; a fault ends the process through the default action.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER)
{
    return nullptr;
}
