// A fault while the report walks the frame chain: the stream of the report gets a flush hook
// that faults as the first walk line goes out. The guard of the walk ends the walk there; the
// closing line still follows, and the exit status stays that of the first error, 200.
#include <cstdint>

#include "fault_program.h"
#include "streams/standard_streams.h"

static StreamHook report_flush = nullptr;
static int report_flushes = 0;

// The first two flushes carry the report's first two lines.
static void flush_faulting_at_first_walk_line(TextStream& stream)
{
    if (++report_flushes == 3)
        asm volatile("movl 16, %%eax" ::: "eax", "memory");
    report_flush(stream);
}

volatile uint32_t zero_divisor = 0;

FAULTING_ROUTINE static void divide_by_zero()
{
    uint32_t divisor = zero_divisor;
    FrameReference frame = OWN_FRAME();
    announce_fault(fault_point_address());
    // It was put into the stream before the flush faulted, and goes out with the closing line.
    announce_walk_line(frame->return_address);
    asm volatile("movl $7, %%eax\n\t"
                 "xorl %%edx, %%edx\n"
                 "fault_point: divl %0" ::"r"(divisor)
                 : "eax", "edx");
}

FAULTING_ROUTINE static void intermediate_routine()
{
    divide_by_zero();
    asm volatile("" ::: "memory");
}

WITHOUT_FRAME_LINK void fault_body()
{
    TextStream& stream = thread_streams().report_error_stream;
    report_flush = stream.flush_hook;
    stream.flush_hook = flush_faulting_at_first_walk_line;
    intermediate_routine();
    asm volatile("" ::: "memory");
}
