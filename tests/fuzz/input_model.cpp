/*
 * Derives the expected number and line straight from the input bytes. model_reading moves one
 * cursor forward: it skips blanks, collects the first token, has model_parse_int32 judge it, drops
 * the rest of that line and keeps the next one. A token that does not parse ends the reading
 * there, with the line left empty. Byte 26 ends the input wherever it stands, even inside a token.
 */
#include "fuzz/input_model.h"

namespace {

constexpr unsigned char end_of_file_marker = 26;
constexpr size_t token_limit = 255;

int digit_value(unsigned char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    // 99 is above the largest base, 16, so the caller's one test of digit >= base also rejects
    // bytes that are no digit.
    return 99;
}

// A cursor over the input that stops for good at the end-of-file marker.
class Input {
  public:
    explicit Input(const std::string& bytes) : bytes(bytes) {}
    bool at_end() const
    {
        return position >= bytes.size() ||
               static_cast<unsigned char>(bytes[position]) == end_of_file_marker;
    }
    // Neither peek nor take checks the bounds, so at_end must have returned false just before.
    unsigned char peek() const { return static_cast<unsigned char>(bytes[position]); }
    unsigned char take() { return static_cast<unsigned char>(bytes[position++]); }

  private:
    const std::string& bytes;
    size_t position = 0;
};

} // namespace

ParsedNumber model_parse_int32(const std::string& token)
{
    std::string text = token.substr(0, token.find('\0'));
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size()) {
        char c = text[i];
        if (c == '$' || c == 'x' || c == 'X') {
            base = 16;
            ++i;
        } else if (c == '%') {
            base = 2;
            ++i;
        } else if (c == '&') {
            base = 8;
            ++i;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // A sign or prefix without digits, such as "-", "$" or "0x", is invalid, and so is an empty
    // token.
    if (i >= text.size())
        return {false, 0};
    // Prefixed numbers may fill all 32 bits: "$FFFFFFFF" gives -1, while decimal 2147483648 is
    // valid only after a minus sign.
    uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = digit_value(static_cast<unsigned char>(text[i]));
        if (digit >= base)
            return {false, 0};
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > limit)
            return {false, 0};
    }
    auto bits = static_cast<uint32_t>(magnitude);
    return {true, static_cast<int32_t>(negative ? 0u - bits : bits)};
}

ModelReading model_reading(const std::string& bytes)
{
    ModelReading reading;
    Input input(bytes);
    // Blanks, line ends included, up to the first token.
    while (!input.at_end() && input.peek() <= ' ')
        input.take();
    if (!input.at_end()) {
        std::string token;
        // Bytes of a token beyond 255 stay in the input and are dropped with the rest of the line.
        while (!input.at_end() && input.peek() > ' ' && token.size() < token_limit)
            token += static_cast<char>(input.take());
        reading.token_found = true;
        ParsedNumber parsed = model_parse_int32(token);
        reading.number_valid = parsed.valid;
        reading.number = parsed.number;
        if (!parsed.valid)
            return reading;
    }
    // The rest of the number's line and one line end: LF, CR LF or a lone CR.
    while (!input.at_end()) {
        unsigned char byte = input.take();
        // Testing at_end here also keeps the peek below valid when a CR is the last byte.
        if (byte == '\n' || input.at_end())
            break;
        if (byte == '\r') {
            if (input.peek() == '\n')
                input.take();
            break;
        }
    }
    while (!input.at_end() && input.peek() != '\r' && input.peek() != '\n')
        reading.line += static_cast<char>(input.take());
    return reading;
}
