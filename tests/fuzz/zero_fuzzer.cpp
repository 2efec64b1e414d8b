// The fuzzing entry: each input is one scenario, run twice, once with the reads split as the
// fuzzer chose and once with only the splits its events force. A broken rule prints the
// scenario, both runs and the rules, then aborts, so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_run.h"
#include "fuzz/invariants.h"
#include "fuzz/scenario.h"

namespace {

[[noreturn]] void fail(const Scenario& scenario, const std::vector<std::string>& violations,
                       const RunRecord& split, const RunRecord& whole)
{
    std::string text = "\n==== zero: a rule of the program was broken\n";
    for (const std::string& violation : violations)
        text += "  - " + violation + "\n";
    text += "---- scenario\n" + describe(scenario);
    text += "---- run with the reads split\n" + describe(scenario, split);
    text += "---- run with the reads whole\n" + describe(scenario, whole);
    std::fputs(text.c_str(), stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scenario scenario = decode_scenario(data, size);
    RunRecord split = run_scenario(scenario, split_reads(scenario));
    RunRecord whole = run_scenario(scenario, whole_reads(scenario));
    std::vector<std::string> violations;
    for (const std::string& violation : check_run(scenario, split))
        violations.push_back("reads split: " + violation);
    for (const std::string& violation : check_run(scenario, whole))
        violations.push_back("reads whole: " + violation);
    for (const std::string& violation : check_same_outcome(split, whole))
        violations.push_back(violation);
    if (!violations.empty())
        fail(scenario, violations, split, whole);
    return 0;
}
