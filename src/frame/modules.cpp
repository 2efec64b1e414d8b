#include "frame/modules.h"

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "core/thread_state.h"
#include "faults/floating_point.h"
#include "platform/platform.h"
#include "streams/code_pages.h"
#include "streams/standard_streams.h"

constinit ProgramState program_state{};

static constexpr ModuleEntry module_table[] = {
    {start_process, nullptr},
    {nullptr, finish_program_module},
};
static constexpr int32_t module_count = sizeof(module_table) / sizeof(module_table[0]);

// The count is raised only once an entry's start step has returned, so a halt inside it
// runs only the finish routines of the entries before.
void start_modules()
{
    for (int32_t i = 0; i < module_count; ++i) {
        if (module_table[i].start != nullptr)
            module_table[i].start();
        program_state.modules_started = i + 1;
    }
}

// Lowered before the finish routine runs, so one that halts is not run again by the
// termination it starts.
void finish_modules()
{
    while (program_state.modules_started > 0) {
        --program_state.modules_started;
        if (module_table[program_state.modules_started].finish != nullptr)
            module_table[program_state.modules_started].finish();
    }
}

void start_process()
{
    if (!program_state.process_services_ready) {
        set_up_memory();
        program_state.process_services_ready = true;
    }
    thread_state().cleanup_chain = nullptr;
    thread_state().unwind_entries = nullptr;
    probe_vector_unit();
    stream_process_state.default_code_page = static_cast<uint16_t>(GetACP());
    attach_standard_streams();
    thread_state().io_result = 0;
}

void finish_program_module() { release_text(program_state.input_line); }
