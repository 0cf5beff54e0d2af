// One run of the real program in a tmux pane of its own, in a scratch directory of its own: what
// the real-terminal tests of whole screens share.
#pragma once

#include <string>
#include <string_view>

#include "main_menu.hpp"
#include "scratch_directory.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {

// A realistic dirmes.sys of this many messages in the current directory.
void writeSampleDirectory(int messages);

struct ProgramRun {
    ScratchDirectory directory;
    TmuxSession tmux;
};

// Starts the program, wrapped as wrappedProgram wraps it, and waits for its main screen.
void startProgram(ProgramRun& run, const std::string& term = {}, WindowSize size = {},
                  std::string_view environment = {});

// The terminal modes after the program are those before it.
void expectTerminalRestored(const ProgramRun& run);

}  // namespace vesk::testing
