// The program's phases on a real terminal: the real binary in a tmux pane of 80 x 25, timed from
// outside from the key sent to the moment the screen read back shows the phase's end. The floors
// run in the same pane and are timed the same way, so that the cost of looking cancels out.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "figures.hpp"
#include "tmux_control.hpp"

namespace vesk::bench {

struct TerminalRun {
    PhaseTimes times;
    pid_t pid = -1;  // the program, left waiting at the main screen
};

// Starts `program` in the window, in `directory`, runs start-up, F1, F2 and F3 with `steps`
// browser steps, and leaves it at the main screen.
TerminalRun timeTerminal(Tmux& tmux, int window, const std::filesystem::path& directory,
                         const std::string& program, int steps);

// The floor program's read of the file in blocks, the floor of every pass, and its echo as the
// floor of a step.
PhaseTimes timeTerminalFloor(Tmux& tmux, int window, const std::filesystem::path& floorDirectory,
                             const std::string& floorProgram, int steps);

}  // namespace vesk::bench
