#include "core/error_state.h"

uint16_t error_code = 0;
CodeAddress error_address = no_address;
FrameReference error_frame = nullptr;
uint32_t exit_code = 0;
