// The floor's job (floor_job.h) written on the C library, linked statically: read() in
// 256-byte blocks up to the end of the text line, one write(). Measures the library's start-up
// alone.
#include <unistd.h>

#include "../peers/floor_job.h"

int main(void)
{
    enum floor_state state = before_number;
    char buffer[block_size];
    ssize_t got;
    while (state != line_ended && (got = read(0, buffer, sizeof buffer)) > 0)
        state = floor_scan(state, buffer, (int)got);
    write(1, "0\r\n", 3);
    return 0;
}
