// The browser's keys, every one of them, as a panel in the working area.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

// Draws the panel over the working area and waits for a key, which only ends it.
void showKeyHelp(Display& display);

}  // namespace vesk
