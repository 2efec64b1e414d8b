// The run helpers and the reset of the runtime's globals between tests. The runtime's frames
// own no destructors, so jumping over them back to the run helper loses nothing.
#include "fake_platform/fake_process.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "core/error_state.h"
#include "core/memory.h"
#include "core/thread_state.h"
#include "faults/fault_state.h"
#include "frame/modules.h"
#include "platform/platform.h"
#include "program/program_module.h"
#include "streams/standard_streams.h"
#include "streams/stream_process_state.h"

namespace {

// Null while no run is active, a state in which end_fake_process aborts. Otherwise it points into
// the frame of the innermost run_until_exit, so it must be put back before that frame is left.
std::jmp_buf* exit_point = nullptr;
uint32_t exit_status = 0;

struct FloatingPointControl {
    uint16_t x87_control_word;
    uint32_t vector_control_status;
};

FloatingPointControl capture_floating_point()
{
    FloatingPointControl control{};
    asm volatile("fnstcw %0" : "=m"(control.x87_control_word));
    asm volatile("stmxcsr %0" : "=m"(control.vector_control_status));
    return control;
}

// Taken during static initialization, before the runtime's start-up can change the control words.
const FloatingPointControl initial_floating_point = capture_floating_point();

// The blocks of a region lie end to end from its start to its top.
size_t blocks_in_use_in(const uint8_t* base, size_t top)
{
    size_t count = 0;
    auto start = reinterpret_cast<uintptr_t>(base);
    for (uintptr_t block = start; block < start + top;) {
        const auto* header = reinterpret_cast<const MemoryBlockHeader*>(block);
        if (header->state == memory_block_in_use)
            ++count;
        // The size in a header leaves out the overhead, so both are added to reach the next
        // header. Blocks not in use are stepped over the same way, and a top of 0 gives a count of
        // 0.
        block += memory_block_overhead + header->size;
    }
    return count;
}

} // namespace

std::optional<uint32_t> run_until_exit(const std::function<void()>& body)
{
    std::jmp_buf here;
    // Keeping the outer run's buffer lets runs nest; both ways out put it back.
    std::jmp_buf* outer = exit_point;
    exit_point = &here;
    if (setjmp(here) != 0) {
        exit_point = outer;
        restore_floating_point();
        return exit_status;
    }
    body();
    exit_point = outer;
    restore_floating_point();
    return std::nullopt;
}

uint32_t run_process()
{
    std::optional<uint32_t> code = run_until_exit([] { process_entry(); });
    // Stands for a process_entry that returned without ExitProcess; a real exit with 0xFFFFFFFF
    // looks the same.
    return code.value_or(0xFFFFFFFF);
}

void end_fake_process(uint32_t status)
{
    if (exit_point == nullptr) {
        std::fprintf(stderr, "ExitProcess(%u) outside run_until_exit\n", status);
        std::abort();
    }
    // The status travels in a global because longjmp would turn a value of 0 into 1, and setjmp's
    // result only tells the first pass from the jump.
    exit_status = status;
    std::longjmp(*exit_point, 1);
}

void reset_runtime_globals()
{
    error_state = {};
    thread_state() = {};
    fault_state = {};
    stream_process_state = {};
    thread_streams() = {};
    module_state = {};
    program_variables = {};
    memory_state = {};
    set_up_memory();
}

size_t memory_blocks_in_use()
{
    // Blocks may lie in the reservation and in the image's room, so both are walked.
    return blocks_in_use_in(memory_state.base, memory_state.top) +
           blocks_in_use_in(memory_room, memory_state.room_top);
}

void restore_floating_point()
{
    FloatingPointControl control = initial_floating_point;
    // Pending x87 exceptions are cleared first, as one that the loaded word unmasks would trap at
    // a following floating-point instruction. MXCSR holds its flags beside its masks, so loading
    // it replaces both.
    asm volatile("fnclex\n\t"
                 "fldcw %0" ::"m"(control.x87_control_word));
    asm volatile("ldmxcsr %0" ::"m"(control.vector_control_status));
}
