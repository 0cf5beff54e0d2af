// F1: the pass over every message with its progress mark, and the panel of the eleven totals.
#pragma once

#include <string>

#include "analysis/totals.hpp"
#include "terminal/display.hpp"

namespace vesk {

// Draws the panel, waits for a key and returns the key text.
std::string showResults(Display& display, const AnalysisCounters& counters);

// F1: one pass over every message of the directory as it is now, then the panel. Returns the key
// that answered the panel; what it means is the caller's to decide.
std::string runAnalysis(Display& display);

}  // namespace vesk
