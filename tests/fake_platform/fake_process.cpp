// The run helpers and the reset of the runtime's globals between tests. The runtime's frames
// own no destructors, so jumping over them back to the run helper loses nothing.
#include "fake_platform/fake_process.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "core/error_state.h"
#include "core/memory.h"
#include "core/thread_state.h"
#include "faults/fault_filter.h"
#include "faults/floating_point.h"
#include "platform/platform.h"
#include "program/error_report.h"
#include "program/modules.h"
#include "streams/code_pages.h"
#include "streams/standard_streams.h"
#include "streams/stream_settings.h"

namespace {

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

const FloatingPointControl initial_floating_point = capture_floating_point();

} // namespace

std::optional<uint32_t> run_until_exit(const std::function<void()>& body)
{
    std::jmp_buf here;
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
    return code.value_or(0xFFFFFFFF);
}

void end_fake_process(uint32_t status)
{
    if (exit_point == nullptr) {
        std::fprintf(stderr, "ExitProcess(%u) outside run_until_exit\n", status);
        std::abort();
    }
    exit_status = status;
    std::longjmp(*exit_point, 1);
}

void reset_runtime_globals()
{
    thread_state() = ThreadState{};
    standard_streams() = StandardStreams{};
    error_code = 0;
    error_address = no_address;
    error_frame = nullptr;
    exit_code = 0;
    modules_started = 0;
    input_number = 0;
    input_line = {};
    standard_input_handle = nullptr;
    standard_output_handle = nullptr;
    standard_error_handle = nullptr;
    default_code_page = 0;
    line_end_style = 1;
    eof_marker_enabled = true;
    has_vector_unit = false;
    probing_vector_unit = false;
    fault_stack_segment = 0;
    pending_fault_count = 0;
    std::fill(std::begin(pending_faults), std::end(pending_faults), PendingFault{});
    // start_process sets the memory manager up only in the first run of the test binary.
    memory_state = MemoryState{};
    set_up_memory();
}

void restore_floating_point()
{
    FloatingPointControl control = initial_floating_point;
    asm volatile("fnclex\n\t"
                 "fldcw %0" ::"m"(control.x87_control_word));
    asm volatile("ldmxcsr %0" ::"m"(control.vector_control_status));
}
