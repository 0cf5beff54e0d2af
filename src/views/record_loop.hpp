// The record loop that F1 (analysis mode) and F3 (browser mode) share: open the directory, start
// at record 2, and read one record per pass.
#pragma once

#include <string>

namespace vesk {

struct Program;

// Analysis mode returns the key that answered the results panel. Browser mode returns the empty
// text after ESC, or ends the program through the exit screen at the end of the directory.
std::string recordLoop(Program& program);

}  // namespace vesk
