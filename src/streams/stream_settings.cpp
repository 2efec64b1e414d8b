#include "streams/stream_settings.h"

int32_t line_end_style = 1;
bool eof_marker_enabled = true;
