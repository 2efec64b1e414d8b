// The check behind every stream operation of the program: the streams store their failures,
// and this is where one becomes a run-time error.
#pragma once

// Turns a nonzero io_result into a run-time error placed just behind this call.
void check_io();
