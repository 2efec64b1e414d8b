// Decimal formatting into a ShortText, without blanks; the field width is the writer's.
#pragma once

#include <cstdint>

#include "streams/short_text.h"

ShortText format_int32(int32_t value);
ShortText format_uint32(uint32_t value);
