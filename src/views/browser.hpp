// F3: the messages one at a time, moved by the arrow keys, Home and End, with a tone at either end.
#pragma once

#include "terminal/display.hpp"

namespace vesk {

enum class BrowserEnd {
    left,            // ESC: back to the main screen
    endOfDirectory,  // a move found the end of the file: the program ends
};

// Browses the messages 2 to lastRecord, the last one counted at start-up, reading each afresh
// whenever it is shown.
BrowserEnd runBrowser(Display& display, float lastRecord);

}  // namespace vesk
