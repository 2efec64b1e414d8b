// The floor's job written on the C library, linked statically: read() in 256-byte blocks up
// to the end of the text line, one write(). Measures the library's start-up alone.
#include <unistd.h>

int main(void)
{
    int lines = 0;
    char buffer[256];
    ssize_t got;
    while (lines < 2 && (got = read(0, buffer, sizeof buffer)) > 0)
        for (ssize_t i = 0; i < got && lines < 2; ++i)
            lines += buffer[i] == '\n';
    write(1, "0\r\n", 3);
    return 0;
}
