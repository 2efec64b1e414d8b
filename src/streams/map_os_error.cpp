// The one funnel from an OS error number to an io_result code.
#include "streams/handle_io.h"
#include "streams/standard_streams.h"

static uint16_t io_code_for(DWORD os_error)
{
    if (os_error >= 19 && os_error <= 31)
        return static_cast<uint16_t>(os_error + 131);
    switch (os_error) {
    case 32:
    case 145:
    case 183:
        return 5;
    case 112:
        return 101;
    case 206:
        return 3;
    default:
        return static_cast<uint16_t>(os_error);
    }
}

void map_os_error(DWORD os_error) { thread_streams().io_result = io_code_for(os_error); }
