#include "terminal_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::testing {

std::string wrappedProgram(std::string_view environment) {
    return "trap : INT; stty -g > stty.before; " + std::string{environment} +
           " sh -c 'echo $$ > vesk.pid; exec \"$0\"' " + shellQuoted(VESK_BINARY) +
           "; status=$?; stty -g > stty.after; exit $status";
}

void writeSampleDirectory(int messages) {
    const std::string command =
        shellQuoted(VESK_SAMPLE_BINARY) + " --messages " + std::to_string(messages) + " dirmes.sys";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

void startProgram(ProgramRun& run, const std::string& term, WindowSize size,
                  std::string_view environment) {
    ASSERT_TRUE(
        startSession(run.tmux, run.directory.path(), wrappedProgram(environment), term, size));
    ASSERT_TRUE(waitForText(run.tmux, mainMenu)) << "the main screen did not appear";
}

void expectTerminalRestored(const ProgramRun& run) {
    const std::string before = fileBytes(run.directory.path() / "stty.before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(fileBytes(run.directory.path() / "stty.after"), before);
}

}  // namespace vesk::testing
