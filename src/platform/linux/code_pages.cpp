// The code pages and the conversions between them. All four calls report one page, UTF-8, what
// a Linux terminal speaks today: the streams convert a line only between two different pages,
// so the port never converts, and the two conversion calls are not emulated. Each fails as
// Windows fails a call that a system does not implement.
#include "platform/linux/last_error.h"

UINT WINAPI GetACP() { return CP_UTF8; }
UINT WINAPI GetOEMCP() { return CP_UTF8; }
UINT WINAPI GetConsoleCP() { return CP_UTF8; }
UINT WINAPI GetConsoleOutputCP() { return CP_UTF8; }

int WINAPI MultiByteToWideChar(UINT, DWORD, const char*, int, WCHAR*, int)
{
    set_last_error(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}

int WINAPI WideCharToMultiByte(UINT, DWORD, const WCHAR*, int, char*, int, const char*, BOOL*)
{
    set_last_error(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
}
