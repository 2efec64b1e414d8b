// Runs the program through its real entry, readers, writers, main sequence and report, with
// the fake platform answering as the scenario says.
#include "fuzz/fuzz_run.h"

#include <optional>

#include "core/cleanup_frame.h"
#include "core/error_state.h"
#include "core/memory.h"
#include "core/thread_state.h"
#include "fake_platform/fake_process.h"
#include "frame/modules.h"
#include "program/program_module.h"
#include "streams/standard_streams.h"
#include "streams/text_string.h"

namespace {

RunRecord* current_run = nullptr;

size_t count_unwind_entries()
{
    size_t count = 0;
    for (const UnwindEntry* entry = thread_state().unwind_entries; entry != nullptr;
         entry = entry->link)
        ++count;
    return count;
}

void take_memory_snapshot()
{
    if (current_run == nullptr || current_run->memory_seen)
        return;
    current_run->memory_seen = true;
    current_run->blocks_in_use = memory_blocks_in_use();
    current_run->unwind_entries = count_unwind_entries();
    current_run->halted_while_unwind_started = thread_state().unwind_starting;
}

std::string text_of(const TextString& text)
{
    if (text_length(text) <= 0)
        return {};
    return std::string(reinterpret_cast<const char*>(text_bytes(text)),
                       static_cast<size_t>(text_length(text)));
}

class CallWatch {
  public:
    CallWatch(const Scenario& scenario, RunRecord& record)
        : output_prefix("WriteFile(" + handle_name(scenario_output_handle(scenario)) + ","),
          error_prefix("WriteFile(" + handle_name(scenario_error_handle(scenario)) + ","),
          record(record)
    {
    }

    void operator()(const std::string& entry)
    {
        if (entry.starts_with(output_prefix))
            output_written();
        else if (entry.starts_with(error_prefix))
            error_written = true;
        else if (entry.starts_with("ExitProcess("))
            exiting();
    }

  private:
    // The answer goes out from the last step of the main sequence; anything on standard
    // output after a check has failed, or after the report has begun, is output the
    // program must not give.
    void output_written()
    {
        if (!record.answer_started) {
            record.answer_started = true;
            record.number = program_variables.input_number;
            record.line = text_of(program_variables.input_line);
        }
        if (error_state.error_address != no_address || error_state.exit_code != 0)
            record.violations.push_back("standard output written while a run-time error is "
                                        "pending (code " +
                                        std::to_string(error_state.error_code) + ")");
        if (error_written)
            record.violations.push_back("standard output written after the report began");
    }

    void exiting()
    {
        take_memory_snapshot();
        record.io_result_at_exit = thread_streams().io_result;
        record.line_kept_at_exit = program_variables.input_line.storage != nullptr;
        record.number_at_exit = program_variables.input_number;
    }

    std::string output_prefix;
    std::string error_prefix;
    RunRecord& record;
    bool error_written = false;
};

} // namespace

// The termination forgets every block of the memory manager at once; the harness links this
// in front of it so that what the run left behind is counted first.
extern "C" void __real__Z22release_process_memoryv();
extern "C" void __wrap__Z22release_process_memoryv()
{
    take_memory_snapshot();
    __real__Z22release_process_memoryv();
}

RunRecord run_scenario(const Scenario& scenario, const std::vector<ReadStep>& reads)
{
    RunRecord record;
    fake.reset();
    fake.console_input_code_page = scenario.code_pages.console_input;
    fake.console_output_code_page = scenario.code_pages.console_output;
    fake.acp = scenario.code_pages.ansi;
    fake.oem_code_page = scenario.code_pages.oem;
    HANDLE output = scenario_output_handle(scenario);
    HANDLE error = scenario_error_handle(scenario);
    if (scenario.output_console)
        fake.consoles.insert(output);
    if (scenario.error_console)
        fake.consoles.insert(error);
    fake.set_std_handle(STD_INPUT_HANDLE, scenario_input_handle(scenario));
    fake.set_std_handle(STD_OUTPUT_HANDLE, output);
    fake.set_std_handle(STD_ERROR_HANDLE, error);
    if (memory_limited(scenario)) {
        // The memory manager is set up again under the scenario's limits.
        fake.refused_commits = scenario.refused_commits;
        fake.set_memory_size(scenario.memory_size != 0 ? scenario.memory_size
                                                       : FakePlatform::default_memory_size);
    }
    fake.script_read_file(reads);
    fake.script_write_file(output, scenario.output_writes);
    fake.script_write_file(error, scenario.error_writes);
    fake.clear_calls();

    current_run = &record;
    fake.after_call = CallWatch(scenario, record);
    std::optional<uint32_t> status = run_until_exit([] { process_entry(); });
    fake.after_call = nullptr;
    current_run = nullptr;

    record.exited = status.has_value();
    record.exit_status = status.value_or(0);
    record.calls = fake.calls();
    record.writes = fake.writes();
    return record;
}
