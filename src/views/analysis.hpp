// The F1 statistics: eleven totals over every message record, and the panel that shows them.
#pragma once

#include <string>

#include "directory/message_directory.hpp"
#include "terminal/display.hpp"

namespace vesk {

// Single precision, like every counter of the program: increments are exact, totalSize is rounded
// as a single-precision sum.
struct AnalysisCounters {
    float typeB = 0;
    float typeP = 0;
    float totalSize = 0;
    float statusDollar = 0;
    float statusF = 0;
    float statusX = 0;
    float statusY = 0;
    float statusA = 0;
    float statusK = 0;
    float atEu = 0;
    float atWw = 0;
    bool operator==(const AnalysisCounters&) const = default;
};

void countRecord(AnalysisCounters& counters, const MessageRecord& record);

// Draws the panel, waits for a key and returns the key text.
std::string showResults(Display& display, const AnalysisCounters& counters);

// F1: one pass over every message of the directory as it is now, then the panel. Returns the key
// that answered the panel; what it means is the caller's to decide.
std::string runAnalysis(Display& display);

}  // namespace vesk
