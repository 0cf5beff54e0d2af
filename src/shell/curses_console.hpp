// The console on a real terminal, through ncursesw. This is the only part of the program that knows
// about curses: it owns the terminal's set-up and its restoration on every way out.
#pragma once

#include <memory>

#include "shell/console.hpp"

namespace vesk {

// Takes over the terminal on standard input and output. Returns null, after saying why on standard
// error, when there is no terminal to take.
std::unique_ptr<Console> openTerminal();

}  // namespace vesk
