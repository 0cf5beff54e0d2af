// The F1 results panel as the screen should show it, built from a set of totals: rows 5 to 19 in
// code page 437, 80 characters each. The in-process and the real-terminal tests share it.
#pragma once

#include <string>
#include <vector>

#include "analysis/totals.hpp"

namespace vesk::testing {

inline constexpr int panelTop = 5;
inline constexpr int panelBottom = 19;

std::vector<std::string> expectedPanel(const AnalysisCounters& counters);

}  // namespace vesk::testing
