// The keys of a screen, every one of them, as a panel in the working area: the browser's, and the
// main screen's.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

// Each draws its panel over the working area and waits for a key, which only ends it.
void showKeyHelp(Display& display);
void showMainScreenKeys(Display& display);

}  // namespace vesk
