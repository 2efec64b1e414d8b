// How the emulation spells a file descriptor as a HANDLE.
#pragma once

#include "platform/platform.h"

// The handle is the descriptor plus one: the program keeps 0 for a standard handle it has not
// asked for yet and -1 is the invalid handle, so neither may stand for descriptor 0.
inline HANDLE handle_for_descriptor(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}

// Handles 0 and -1 give negative descriptors, which the kernel refuses with EBADF, so a call
// on them fails with ERROR_INVALID_HANDLE as it would on Windows.
inline int descriptor_for_handle(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1);
}
