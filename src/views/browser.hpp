// F3: the messages one at a time, moved by the arrow keys, Home and End, with a tone at either end;
// reached by their message number, found by a text in them, and the keys shown on `?`.
#pragma once

#include <string>

#include "terminal/display.hpp"

namespace vesk {

enum class BrowserEnd {
    left,            // ESC: back to the main screen
    endOfDirectory,  // a move found the end of the file: the program ends
};

// What the browser keeps for the whole run, from one F3 to the next: the text searched for last,
// which `n`, `N` and an empty search look for again.
struct BrowserMemory {
    std::string lastSearch;
};

// Browses the messages 2 to lastRecord, the last one counted at start-up, reading each afresh
// whenever it is shown.
BrowserEnd runBrowser(Display& display, float lastRecord, BrowserMemory& memory);

}  // namespace vesk
