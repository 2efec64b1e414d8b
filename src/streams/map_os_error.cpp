// The one funnel from an OS error number to an io_result code.
#include "streams/handle_io.h"
#include "streams/standard_streams.h"

static uint16_t io_code_for(DWORD os_error)
{
    // From a write-protected medium up to a general failure: 150 to 162.
    if (os_error >= ERROR_WRITE_PROTECT && os_error <= ERROR_GEN_FAILURE)
        return static_cast<uint16_t>(os_error + 131);
    switch (os_error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_ALREADY_EXISTS:
        return 5;
    case ERROR_DISK_FULL:
        return 101;
    case ERROR_FILENAME_EXCED_RANGE:
        return 3;
    default:
        return static_cast<uint16_t>(os_error);
    }
}

void map_os_error(DWORD os_error) { thread_streams().io_result = io_code_for(os_error); }
