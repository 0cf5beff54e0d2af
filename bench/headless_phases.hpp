// The program's phases timed in-process, on the headless console, where drawing costs nothing but
// the screen model.
#pragma once

#include "figures.hpp"

namespace vesk::bench {

// Runs the whole program on "dirmes.sys" in the current directory: start-up, F1 and back, F2 and
// back, F3 with `steps` browser steps and back, then ESC. Throws std::runtime_error when a screen
// is not the one the phase should end on.
PhaseTimes timeHeadless(int steps);

// Runs F3 on the same directory: a jump to a message number that no message has, then a search
// for a text that none has. Throws std::runtime_error when either did not end in its notice.
FindTimes timeHeadlessFinds();

// Runs F5 on the same directory: from its key to the chart. Throws std::runtime_error when the
// chart did not come.
double timeHeadlessTraffic();

}  // namespace vesk::bench
