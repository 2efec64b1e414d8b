// What the program must read from an input that arrives whole, worked out here from the
// grammar alone and without the readers: the first token and its number, and the next line.
// The fuzzer compares the runs against it wherever the input's bytes are all there is to it.
#pragma once

#include <cstdint>
#include <string>

struct ModelReading {
    bool token_found = false;
    bool number_valid = true; // false: the token is no 32-bit whole number (run-time error 106)
    int32_t number = 0;
    std::string line; // the second value, as read, before any re-encoding
};

struct ParsedNumber {
    bool valid;
    int32_t number;
};

ParsedNumber model_parse_int32(const std::string& token);

ModelReading model_reading(const std::string& input);
