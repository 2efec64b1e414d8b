// What every run must show, whatever the fuzzer chose: each function returns the rules the
// run broke, one sentence each, and nothing for a good run.
#pragma once

#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "fuzz/scenario.h"

// The rules of one run: how it ended, what reached standard output and standard error, the
// reads it made, and the memory it gave back.
std::vector<std::string> check_run(const Scenario& scenario, const RunRecord& run);

// The same input split differently into reads must end the same way, with the same bytes on
// both outputs and the same values read.
std::vector<std::string> check_same_outcome(const RunRecord& split, const RunRecord& whole);

// The bytes each run sent to the two handles and its call log, for a failure report.
std::string describe(const Scenario& scenario, const RunRecord& run);
