// The program's spine: its state, start-up, the main screen, the command loop and the exit screen.
#pragma once

#include <string>

#include "shell/console.hpp"
#include "shell/display.hpp"
#include "shell/program_end.hpp"
#include "shell/to_list.hpp"

namespace vesk {

// Every counter of the program is single precision, and single precision counts whole numbers only
// up to 16,777,216: a directory of more records than this cannot be counted.
inline constexpr float recordCeiling = 16777214.0f;

struct Program {
    Display display;
    float currentRecord = 0;
    float lastRecord = 0;
    int analysisMode = 0;
    ToList toList;
    std::string keyText;
};

// Moves currentRecord on by one. Past 16,777,216 a single-precision value can no longer step by
// one, so a pass over a directory that has grown that far since start-up ends with "Subscript out
// of range" rather than reading the same record for ever.
void advanceRecord(Program& program);

// Runs the program from start-up to its end, in-process, on any console.
ProgramEnd runProgram(Console& console);

void startUp(Program& program);
void countMessages(Program& program);
void drawMainScreen(Program& program);
[[noreturn]] void commandLoop(Program& program);
[[noreturn]] void exitScreen(Program& program);

}  // namespace vesk
