// Running the whole program in-process on the headless console, in a scratch directory of its own.
#pragma once

#include <string>
#include <string_view>

#include "headless/headless_console.hpp"
#include "main_menu.hpp"
#include "scratch_directory.hpp"
#include "system/program_end.hpp"

namespace vesk::testing {

struct RunOutcome {
    bool ended = false;  // the program ended (false: the key script ran out first)
    ProgramEnd end;
};

// Whether the test itself changes "dirmes.sys" while the program runs (as the server would).
enum class DirectoryCheck { unchanged, changedByTest };

// Runs the program until it ends or the console's script runs out. Unless the test changes the
// directory on purpose, it checks that the run left "dirmes.sys" byte for byte as it found it.
RunOutcome runScript(HeadlessConsole& console, DirectoryCheck check = DirectoryCheck::unchanged);

// Key texts.
std::string functionKey(int number);  // F1 to F10
extern const std::string enter;

}  // namespace vesk::testing
