/*
 * Copies the return addresses of a frame walk into a fixed record, and later returns the newest
 * unwind entry's record if it belongs to the pending error.
 */
#include "core/call_chain.h"

#include "core/cleanup_frame.h"
#include "core/thread_state.h"

void capture_call_chain(FrameReference frame, CallChain& chain)
{
    chain.count = 0;
    walk_call_chain(frame, reinterpret_cast<uintptr_t>(__builtin_frame_address(0)),
                    [&chain](CodeAddress address) {
                        constexpr uint32_t capacity =
                            sizeof(chain.return_addresses) / sizeof(CodeAddress);
                        if (chain.count < capacity)
                            chain.return_addresses[chain.count++] = address;
                    });
}

const CallChain* captured_call_chain(FrameReference frame)
{
    const UnwindEntry* entry = thread_state().unwind_entries;
    // One frame can raise errors at several calls, so the address must match too.
    if (entry == nullptr || entry->frame != frame || entry->address != error_state.error_address)
        return nullptr;
    return &entry->call_chain;
}
