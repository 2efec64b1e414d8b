// The platform's record of a fault in the unit tests: the neutral view itself, so that a test
// hands the fault filter any fault it likes.
#pragma once

#include "platform/platform.h"

struct EXCEPTION_POINTERS {
    FaultView view;
};
