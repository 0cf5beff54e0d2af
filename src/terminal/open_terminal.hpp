// The console on a real terminal. Its one implementation, curses_console.cpp, is the only part of
// the program that knows the terminal library: it owns the set-up and restoration on every way out.
#pragma once

#include <memory>
#include <string>

#include "terminal/console.hpp"

namespace vesk {

// Takes over the terminal on standard input and output. Returns null, after saying why on standard
// error, when there is no terminal to take.
std::unique_ptr<Console> openTerminal();

// The terminal library's name and version as it says them, "ncurses 6.4.20221231".
std::string terminalLibraryVersion();

}  // namespace vesk
