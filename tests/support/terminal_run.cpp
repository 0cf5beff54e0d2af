/*
 * Puts a sample file in the current directory, starts the program in a tmux pane and compares the
 * terminal modes afterwards.
 */
#include "terminal_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::testing {

void writeSampleDirectory(int messages) {
    const std::string command =
        shellQuoted(VESK_SAMPLE_BINARY) + " --messages " + std::to_string(messages) + " dirmes.sys";
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(std::system(command.c_str()), 0);
}

void startProgram(ProgramRun& run, const std::string& term, WindowSize size,
                  std::string_view environment) {
    const std::string command = wrappedProgram({.environment = std::string{environment}});
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), command, term, size));
    ASSERT_TRUE(waitForText(run.tmux, mainMenu)) << "the main screen did not appear";
}

void expectTerminalRestored(const ProgramRun& run) {
    expectModesRestored(run.directory.path());
}

}  // namespace vesk::testing
