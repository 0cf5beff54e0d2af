// One run of the real program in a tmux pane of its own, in a scratch directory of its own: what
// the real-terminal tests share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program_harness.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {

inline constexpr std::string_view mainMenu =
    "        [F1] Analyse      [F2] TO Field     [F3] Scanning    [ESC] End";

// The pane's shell notes the terminal's modes before and after the program, and ends with the
// program's status. The inner shell writes its pid and then becomes the program, so that signals
// can be sent to the program itself. SIGINT is caught, not ignored, so that the program still gets
// it with its default action, as from an interactive shell. `environment` goes before the program,
// as in "TERM=dumb".
std::string wrappedProgram(std::string_view environment = {});

// A realistic dirmes.sys of this many messages in the current directory.
void writeSampleDirectory(int messages);

struct ProgramRun {
    ScratchDirectory directory;
    TmuxSession tmux;
};

// Starts the program and waits for its main screen.
void startProgram(ProgramRun& run, const std::string& term = {}, WindowSize size = {},
                  std::string_view environment = {});

// The terminal modes after the program are those before it.
void expectTerminalRestored(const ProgramRun& run);

}  // namespace vesk::testing
