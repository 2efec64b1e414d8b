// One run of the whole program against the fake platform, and what could be seen of it: the
// OS traffic, the exit status, and the runtime's state at the moments the checks need.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform/fake_platform.h"
#include "fuzz/scenario.h"

struct RunRecord {
    bool exited = false;
    uint32_t exit_status = 0;
    CallLog calls;
    std::vector<WriteRecord> writes;

    // What the main sequence had read, taken when it hands its answer to standard output.
    bool answer_started = false;
    int32_t number = 0;
    std::string line;

    // The memory manager as the run leaves it, taken just before the termination forgets
    // every block, or at the exit when it keeps them (after an error of its own).
    bool memory_seen = false;
    size_t blocks_in_use = 0;
    size_t unwind_entries = 0;
    bool halted_while_unwind_started = false;
    uint16_t io_result_at_exit = 0;
    bool line_kept_at_exit = false;
    int32_t number_at_exit = 0;

    // Broken rules noticed while the run was going on, by the moment they were broken at.
    std::vector<std::string> violations;
};

RunRecord run_scenario(const Scenario& scenario, const std::vector<ReadStep>& reads);
