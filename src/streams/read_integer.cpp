#include "streams/input_bytes.h"
#include "streams/parse_int32.h"
#include "streams/readers.h"
#include "streams/standard_streams.h"

constexpr int token_limit = 255;

void read_integer(TextStream& stream, int32_t& destination)
{
    destination = 0;
    if (!prepare_input(stream))
        return;
    skip_blanks(stream);
    if (at_end_of_input(stream))
        return;
    ShortText token;
    read_token(stream, token, token_limit);
    ParseResult parsed = parse_int32(token);
    destination = parsed.number;
    // The token's verdict replaces a failed refill's code: the token is what the user sees.
    if (parsed.error_position != 0)
        thread_streams().io_result = 106;
}
