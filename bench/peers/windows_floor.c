// The least a Windows console process can do for the same job, to compare zero.exe with under
// Wine: no C runtime, its own entry point, KERNEL32 only, 256-byte ReadFile calls only as far
// as the end of the text line, and "0" CR LF in one WriteFile.
#include <windows.h>

enum { block_size = 256 };

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number's token is skipped up to the end of its line, then the text line up to its LF.
__attribute__((noreturn)) void floor_entry(void)
{
    enum { before_number, in_number, rest_of_number_line, text_line } state = before_number;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    char buffer[block_size];
    DWORD got = 0;
    DWORD written = 0;
    while (ReadFile(input, buffer, block_size, &got, NULL) && got != 0) {
        DWORD i = 0;
        while (i < got) {
            char c = buffer[i++];
            if (state == text_line) {
                if (c == '\n')
                    goto answer;
                while (i < got && buffer[i] != '\n')
                    ++i;
            } else if (state == before_number) {
                if (!is_blank(c))
                    state = in_number;
            } else if (c == '\n') {
                state = text_line;
            } else if (state == in_number && is_blank(c)) {
                state = rest_of_number_line;
            }
        }
    }
answer:
    WriteFile(output, "0\r\n", 3, &written, NULL);
    ExitProcess(0);
}
