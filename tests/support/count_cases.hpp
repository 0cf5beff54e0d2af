// The records of the F1 tests, each with the counters it adds 1 to, and the totals they make. The
// counting rule's tests and the panel's tests share them.
#pragma once

#include <ostream>
#include <vector>

#include "analysis/totals.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

void PrintTo(const AnalysisCounters& c, std::ostream* out);

namespace testing {

using Counter = float AnalysisCounters::*;

// Each record with the counters it adds 1 to; every record also adds its size to the total.
struct CountCase {
    const char* name;
    MessageRecord record{};
    std::vector<Counter> counted;
};

// Records of every type, status and "@ BBS" that the rule tells apart, and their near misses.
std::vector<CountCase> countCases();
// What the cases add up to in single precision.
AnalysisCounters expectedCounters(const std::vector<CountCase>& cases);
std::vector<MessageRecord> recordsOf(const std::vector<CountCase>& cases);

}  // namespace testing
}  // namespace vesk
