// The process's standard handles as the streams keep them.
#pragma once

#include "platform/platform.h"

// Stores each standard handle that has not been asked for yet.
void store_standard_handles();

bool is_standard_handle(HANDLE handle);
