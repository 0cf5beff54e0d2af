// The F2 survey: the "To" texts of the active bulletins, sorted by the system's sort command
// through two scratch files in the current directory (analysis/survey_files) and listed once
// each, fifty to a page.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

// Always comes back to its caller: after the last page, ESC at a page prompt, or a key at the
// notice that another copy's survey is in progress in this directory, or at the notice of what
// stops the survey from starting (the lock file or a scratch name that is not what it must be, a
// directory the user may not write).
void toFieldSurvey(Display& display);

}  // namespace vesk
