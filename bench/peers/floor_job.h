// The floor's job, the one home of it for every floor and probe, on Linux and on Windows: the
// number's token is skipped up to the end of its line, then the text line up to its LF. The
// caller reads 256-byte blocks and hands each to floor_scan until the state is line_ended, then
// writes "0" CR LF once.
#pragma once

enum { block_size = 256 };

enum floor_state { before_number, in_number, rest_of_number_line, text_line, line_ended };

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The state after the block: line_ended once the LF that ends the text line is in it.
static inline enum floor_state floor_scan(enum floor_state state, const char* buffer, int got)
{
    int i = 0;
    while (i < got) {
        char c = buffer[i++];
        if (state == text_line) {
            if (c == '\n')
                return line_ended;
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
    return state;
}
