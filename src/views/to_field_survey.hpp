// The F2 survey: the "To" texts of the active bulletins, sorted by the system's sort command
// through two scratch files in the current directory and listed once each, fifty to a page.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

inline constexpr const char* surveyFileName = "tofields";
inline constexpr const char* sortedFileName = "tofields.srt";

// Always comes back to its caller, after the last page or ESC at a page prompt.
void toFieldSurvey(Display& display);

}  // namespace vesk
