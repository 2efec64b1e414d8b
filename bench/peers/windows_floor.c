// The least a Windows console process can do for the same job, to compare zero.exe with under
// Wine: no C runtime, its own entry point, KERNEL32 only, 256-byte ReadFile calls only as far
// as the end of the text line, and "0" CR LF in one WriteFile.
#include <windows.h>

#include "floor_job.h"

__attribute__((noreturn)) void floor_entry(void)
{
    enum floor_state state = before_number;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[block_size];
    DWORD got = 0;
    DWORD written = 0;
    while (state != line_ended && ReadFile(input, buffer, block_size, &got, NULL) && got != 0)
        state = floor_scan(state, buffer, (int)got);
    WriteFile(output, "0\r\n", 3, &written, NULL);
    ExitProcess(0);
}
