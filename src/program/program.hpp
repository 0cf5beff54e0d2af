// The program's spine: start-up, the main screen, the command loop and the exit screen.
#pragma once

#include "system/program_end.hpp"
#include "terminal/console.hpp"
#include "terminal/display.hpp"
#include "views/browser.hpp"

namespace vesk {

// What lives for the whole run: the screen and its console, and the count taken at start-up.
struct Program {
    Display display;
    float lastRecord = 0;  // the last record counted at start-up; lastRecord - 1 messages
    BrowserMemory browserMemory{};
};

// Runs the program from start-up to its end, in-process, on any console.
ProgramEnd runProgram(Console& console);

void startUp(Program& program);
// Counts the records from 2 up to the first short read; returns the last whole one.
float countMessages(Display& display);
[[noreturn]] void commandLoop(Program& program);
[[noreturn]] void exitScreen(Display& display);

}  // namespace vesk
