// Cleanup frames: an operation that holds a temporary runs its body inside one, so that its
// cleanup code also runs when a run-time error passes through it. A frame is a resume point,
// not a destructor: resuming abandons every activation above the owner at once.
#pragma once

#include "core/call_chain.h"
#include "core/error_state.h"

struct CleanupFrame {
    void* resume_point[5]; // the owner's saved state, as __builtin_setjmp keeps it
    CleanupFrame* link;    // the next outer frame
};

// The place of an error that is being unwound. Resuming a cleanup frame hands the stack below
// it to the cleanup code, which overwrites the frame links of the abandoned activations, so
// the chain the report will show is taken before the first resumption.
struct UnwindEntry {
    CodeAddress address;
    FrameReference frame;
    CallChain call_chain;
    UnwindEntry* link;
};

// Captures the owner's resume point; false on the way in, true when an unwinding resumes the
// owner there. It has to run in the owner's own activation, hence a macro. Nothing between
// the resume point and a resumption may own a destructor: abandoned activations run nothing
// more, so temporaries are plain records released by the cleanup code.
#define CLEANUP_FRAME_RESUMED(frame) (__builtin_setjmp((frame).resume_point) != 0)

// The pattern of an owner:
//     CleanupFrame frame;
//     bool resumed = CLEANUP_FRAME_RESUMED(frame);
//     if (!resumed) { push_cleanup_frame(frame); ...body... }
//     pop_cleanup_frame();
//     ...cleanup code...
//     if (resumed) continue_unwind();
void push_cleanup_frame(CleanupFrame& frame);

// Empties the calling thread's chain and its unwinding, as at the start of the thread.
void empty_cleanup_chain();

// Unlinks the innermost frame; on an empty chain the program ends with exit status 255.
void pop_cleanup_frame();

[[noreturn]] void start_unwind(CodeAddress address, FrameReference frame);
[[noreturn]] void continue_unwind();
[[noreturn]] void finish_unwind();

// Ends an unwinding without ending the program: drops its entry and clears the error.
void discard_unwind();
