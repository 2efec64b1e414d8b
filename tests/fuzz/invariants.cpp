#include "fuzz/invariants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "fake_platform/code_page_model.h"
#include "fuzz/input_model.h"
#include "support/report_parser.h"

// The bounds of the executable's code, from the linker: every address a report names is a
// code address of this program.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

constexpr uint32_t memory_exhausted = 203;
constexpr uint32_t unwinding_failed = 217;
constexpr size_t walk_line_limit = 9;

using Violations = std::vector<std::string>;

std::vector<WriteRecord> writes_to(const RunRecord& run, HANDLE handle)
{
    std::vector<WriteRecord> selected;
    for (const WriteRecord& write : run.writes) {
        if (write.handle == handle)
            selected.push_back(write);
    }
    return selected;
}

std::string taken_bytes(const std::vector<WriteRecord>& writes)
{
    std::string bytes;
    for (const WriteRecord& write : writes) {
        if (write.succeeded)
            bytes += write.bytes.substr(0, write.taken);
    }
    return bytes;
}

std::string offered_bytes(const std::vector<WriteRecord>& writes)
{
    std::string bytes;
    for (const WriteRecord& write : writes)
        bytes += write.bytes;
    return bytes;
}

// A short write on a console in a Unicode output code page counts as complete.
bool counts_complete(const WriteRecord& write, const Scenario& scenario, bool console)
{
    if (!write.succeeded)
        return false;
    return write.taken == write.bytes.size() ||
           (console && is_unicode_code_page(scenario.code_pages.console_output));
}

bool is_code_address(uint32_t address)
{
    return address >= reinterpret_cast<uintptr_t>(__executable_start) &&
           address < reinterpret_cast<uintptr_t>(etext);
}

struct Report {
    std::optional<uint32_t> code;
    size_t walk_lines = 0;
    bool complete = false; // the closing empty line was offered
};

// The report as the WriteFile calls on standard error carried it: every finished line goes
// out in a call of its own, and once a call fails or comes up short the rest of the report is
// dropped, so that call is the last one.
Report read_report(const std::vector<WriteRecord>& writes, const Scenario& scenario,
                   Violations& violations)
{
    Report report;
    uint32_t error_address = 0;
    for (size_t i = 0; i < writes.size(); ++i) {
        const std::string& bytes = writes[i].bytes;
        std::string where = "report line " + std::to_string(i + 1);
        if (report.complete) {
            violations.push_back(where + ": standard error written after the report's closing "
                                         "line");
            break;
        }
        if (!bytes.ends_with("\r\n") || bytes.find_first_of("\r\n") != bytes.size() - 2) {
            violations.push_back(where + ": not one line ended by CR LF in one call");
            break;
        }
        std::string line = bytes.substr(0, bytes.size() - 2);
        if (i == 0) {
            std::optional<ReportHead> head = parse_report_head(line);
            if (!head) {
                violations.push_back(where + ": not \"Runtime error <code> at $<8 digits>\"");
                break;
            }
            report.code = head->code;
            error_address = head->address;
        } else if (i == 1) {
            if (parse_address_line(line) != error_address) {
                violations.push_back(where + ": not the address line of the error's address");
                break;
            }
        } else if (line.empty()) {
            report.complete = true;
        } else if (std::optional<uint32_t> address = parse_address_line(line)) {
            ++report.walk_lines;
            if (!is_code_address(*address))
                violations.push_back(where + ": a walk line that names no code address");
        } else {
            violations.push_back(where + ": neither an address line nor the closing line");
            break;
        }
        if (i == 0 && !is_code_address(error_address))
            violations.push_back("the error's address is no code address of the program");
        bool last = i + 1 == writes.size();
        if (!counts_complete(writes[i], scenario, scenario.error_console) && !last) {
            violations.push_back(where + ": the report went on after a write that failed");
            break;
        }
        if (last && counts_complete(writes[i], scenario, scenario.error_console) &&
            !report.complete)
            violations.push_back("the report stops before its closing empty line");
    }
    return report;
}

// The codes the scenario can end with: the parser's, the failed answer's, those of the read
// failures it scripts, and memory running out where the scenario limits it.
std::set<uint32_t> possible_exit_statuses(const Scenario& scenario, bool answer_failed)
{
    std::set<uint32_t> statuses{0, 106};
    if (answer_failed)
        statuses.insert(101);
    if (scenario_input_handle(scenario) != fake_stdin)
        statuses.insert(expected_mapped_code(ERROR_INVALID_HANDLE));
    for (const InputSegment& segment : scenario.segments) {
        if (segment.then == ReadEventKind::failure)
            statuses.insert(expected_mapped_code(segment.error));
    }
    if (memory_limited(scenario)) {
        statuses.insert(memory_exhausted);
        statuses.insert(unwinding_failed);
    }
    return statuses;
}

// Every fill asks for a whole buffer from standard input. (A read may follow a failed one:
// the line reader fills again when the fill of its entry test brought nothing, and keeps
// what that fill brings.)
void check_reads(const Scenario& scenario, const RunRecord& run, Violations& violations)
{
    std::string expected_call =
        "ReadFile(" + handle_name(scenario_input_handle(scenario)) + ", 256)";
    for (const std::string& call : run.calls) {
        if (call.starts_with("ReadFile(") && call != expected_call) {
            violations.push_back("a read other than one buffer from standard input: " + call);
            return;
        }
    }
}

// What the run left in the memory manager: nothing after a good run; after an unwinding only
// its entry, which stays by design. A halt while an unwinding is being set up abandons the
// cleanup of the frames still active, so their temporaries stay too.
void check_memory(const RunRecord& run, Violations& violations)
{
    if (!run.memory_seen) {
        violations.push_back("the run ended without passing through the termination");
        return;
    }
    if (run.line_kept_at_exit)
        violations.push_back("the line read was not released by the end of the run");
    if (run.halted_while_unwind_started)
        return;
    if (run.blocks_in_use != run.unwind_entries)
        violations.push_back("memory leaked: " + std::to_string(run.blocks_in_use) +
                             " blocks in use at the end, " + std::to_string(run.unwind_entries) +
                             " of them unwinding entries");
    if (run.exit_status == 0 && run.unwind_entries != 0)
        violations.push_back("a good run left an unwinding entry");
}

// The line as the conversion into the ANSI code page leaves it: unchanged where both sides
// are the same code page, empty where the conversion yields nothing.
std::string expected_line(const Scenario& scenario, const std::string& line)
{
    const CodePageSetting& pages = scenario.code_pages;
    UINT source = pages.console_input == CP_ACP     ? pages.ansi
                  : pages.console_input == CP_OEMCP ? pages.oem
                                                    : pages.console_input;
    if (line.empty() || pages.console_input == 0 || source == pages.ansi)
        return line;
    std::optional<std::u16string> units = decode_code_page(source, line);
    if (!units || units->empty())
        return {};
    std::optional<EncodedText> encoded = encode_code_page(pages.ansi, *units, '?');
    return encoded ? encoded->bytes : std::string();
}

// Where the input's bytes are all there is to a run (every read succeeds, memory is not
// limited), what it reads and how it ends follow from the grammar alone.
void check_against_model(const Scenario& scenario, const RunRecord& run, bool answer_failed,
                         Violations& violations)
{
    bool plain = scenario_input_handle(scenario) == fake_stdin && !memory_limited(scenario) &&
                 std::all_of(scenario.segments.begin(), scenario.segments.end(),
                             [](const InputSegment& segment) {
                                 return segment.then == ReadEventKind::boundary;
                             });
    if (!plain)
        return;
    ModelReading reading = model_reading(all_input(scenario));
    uint32_t status = !reading.number_valid ? 106 : answer_failed ? 101 : 0;
    if (run.exit_status != status)
        violations.push_back("the grammar gives exit status " + std::to_string(status) +
                             ", the run " + std::to_string(run.exit_status));
    if (run.number_at_exit != reading.number)
        violations.push_back("the grammar gives the number " + std::to_string(reading.number) +
                             ", the run read " + std::to_string(run.number_at_exit));
    if (run.answer_started && run.line != expected_line(scenario, reading.line))
        violations.push_back("the grammar gives a line of " + std::to_string(reading.line.size()) +
                             " bytes, the run read " + std::to_string(run.line.size()) +
                             " other ones");
}

} // namespace

std::vector<std::string> check_run(const Scenario& scenario, const RunRecord& run)
{
    Violations violations = run.violations;
    if (!run.exited) {
        violations.push_back("the program returned instead of ending through ExitProcess");
        return violations;
    }
    HANDLE output = scenario_output_handle(scenario);
    HANDLE error = scenario_error_handle(scenario);
    for (const WriteRecord& write : run.writes) {
        if (write.handle != output && write.handle != error)
            violations.push_back("a write to a handle other than standard output and error");
    }

    // Standard output: the answer in one call, or nothing.
    std::vector<WriteRecord> answer = writes_to(run, output);
    if (answer.size() > 1)
        violations.push_back("standard output written " + std::to_string(answer.size()) + " times");
    if (!answer.empty() && answer[0].bytes != "0\r\n")
        violations.push_back("standard output offered other bytes than 0 CR LF");
    bool answer_failed =
        !answer.empty() && !counts_complete(answer[0], scenario, scenario.output_console);

    std::vector<WriteRecord> report_writes = writes_to(run, error);
    uint32_t status = run.exit_status;
    if (status == 0) {
        if (answer.size() != 1 || answer_failed)
            violations.push_back("exit status 0 without the answer on standard output");
        if (!report_writes.empty())
            violations.push_back("exit status 0 with output on standard error");
    } else {
        if (answer_failed && status != 101)
            violations.push_back("the answer's write failed, and the exit status is not 101");
        Report report = read_report(report_writes, scenario, violations);
        if (report.code) {
            bool inner = status == unwinding_failed && *report.code == memory_exhausted;
            if (*report.code != status && !inner)
                violations.push_back("the report's code " + std::to_string(*report.code) +
                                     " is not the exit status");
            if (*report.code == memory_exhausted) {
                if (report.complete &&
                    (report.walk_lines == 0 || report.walk_lines > walk_line_limit))
                    violations.push_back("memory ran out inside the reader, and the report "
                                         "walks " +
                                         std::to_string(report.walk_lines) + " callers");
            } else if (report.walk_lines != 0) {
                violations.push_back("an error raised by a check of the main sequence, and "
                                     "the report walks callers beyond it");
            }
        } else if (report_writes.empty()) {
            // Only an error that no check raises can meet io_result still set from a failed
            // read, and the report then writes nothing at all.
            bool suppressed = run.io_result_at_exit != 0 &&
                              (status == memory_exhausted || status == unwinding_failed);
            if (!suppressed)
                violations.push_back("exit status " + std::to_string(status) + " without a report");
        }
    }
    std::set<uint32_t> possible = possible_exit_statuses(scenario, answer_failed);
    if (possible.count(status) == 0)
        violations.push_back("exit status " + std::to_string(status) +
                             " is none the scenario can give");
    check_reads(scenario, run, violations);
    check_memory(run, violations);
    check_against_model(scenario, run, answer_failed, violations);
    return violations;
}

std::vector<std::string> check_same_outcome(const RunRecord& split, const RunRecord& whole)
{
    Violations violations;
    if (split.exit_status != whole.exit_status)
        violations.push_back("exit status " + std::to_string(split.exit_status) +
                             " with the reads split, " + std::to_string(whole.exit_status) +
                             " without");
    auto same_write = [](const WriteRecord& a, const WriteRecord& b) {
        return a.handle == b.handle && a.bytes == b.bytes && a.taken == b.taken &&
               a.succeeded == b.succeeded;
    };
    if (!std::equal(split.writes.begin(), split.writes.end(), whole.writes.begin(),
                    whole.writes.end(), same_write))
        violations.push_back("other writes to standard output or error with the reads split");
    if (split.answer_started != whole.answer_started || split.number != whole.number ||
        split.number_at_exit != whole.number_at_exit || split.line != whole.line)
        violations.push_back(
            "other values read with the reads split: number " + std::to_string(split.number) +
            " and a line of " + std::to_string(split.line.size()) + " bytes, against " +
            std::to_string(whole.number) + " and " + std::to_string(whole.line.size()));
    auto without_reads = [](const CallLog& calls) {
        CallLog rest;
        for (const std::string& call : calls) {
            if (!call.starts_with("ReadFile("))
                rest.push_back(call);
        }
        return rest;
    };
    if (without_reads(split.calls) != without_reads(whole.calls))
        violations.push_back("other OS calls besides the reads with the reads split");
    return violations;
}

std::string describe(const Scenario& scenario, const RunRecord& run)
{
    std::string text = "exit status " + std::to_string(run.exit_status) + "\n";
    auto quoted = [](const std::string& bytes) {
        std::string shown;
        for (unsigned char byte : bytes) {
            if (byte == '\n')
                shown += "\\n\n    ";
            else if (byte >= 32 && byte < 127)
                shown += static_cast<char>(byte);
            else {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02x", byte);
                shown += code;
            }
        }
        return shown;
    };
    text += "standard output took: " +
            quoted(taken_bytes(writes_to(run, scenario_output_handle(scenario)))) + "\n";
    text += "standard error offered:\n    " +
            quoted(offered_bytes(writes_to(run, scenario_error_handle(scenario)))) + "\n";
    text += "line read: " + quoted(run.line.substr(0, 200)) + "\n";
    text += "memory: " + std::to_string(run.blocks_in_use) + " blocks in use, " +
            std::to_string(run.unwind_entries) + " unwinding entries\n";
    text += "calls:";
    size_t shown = 0;
    for (const std::string& call : run.calls) {
        if (++shown > 80) {
            text += " ... (" + std::to_string(run.calls.size()) + " in all)";
            break;
        }
        text += " " + call;
    }
    return text + "\n";
}
