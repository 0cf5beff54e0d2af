// The exit screen: the credits on a blank screen for a second, then scrolled away line by line.
// ESC during the pause or the scroll cuts it short.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

// Comes back with the screen cleared and shown; the program then ends.
void showExitScreen(Display& display);

}  // namespace vesk
