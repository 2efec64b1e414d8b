#include "frame/modules.h"

#include "core/cleanup_frame.h"
#include "core/memory.h"
#include "faults/floating_point.h"
#include "streams/standard_streams.h"

constinit ModuleState module_state{};

// The count is raised only once an entry's start step has returned, so a halt inside it
// runs only the finish routines of the entries before.
void start_modules()
{
    for (int32_t i = 0; i < module_table.count; ++i) {
        if (module_table.entries[i].start != nullptr)
            module_table.entries[i].start();
        module_state.modules_started = i + 1;
    }
}

// Lowered before the finish routine runs, so one that halts is not run again by the
// termination it starts.
void finish_modules()
{
    while (module_state.modules_started > 0) {
        --module_state.modules_started;
        const ModuleEntry& entry = module_table.entries[module_state.modules_started];
        if (entry.finish != nullptr)
            entry.finish();
    }
}

// The memory manager sets itself up only once per process, whoever asks first.
void start_process()
{
    set_up_memory();
    empty_cleanup_chain();
    probe_vector_unit();
    set_up_streams();
}
