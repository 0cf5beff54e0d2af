// F4: the messages a row each, a page at a time below the main screen's header, in an order and
// narrowed by filters, read one by one in the detail panel, and kept up to date while the server
// changes the directory.
#pragma once

#include "terminal/display.hpp"
#include "views/browser.hpp"

namespace vesk {

enum class ListEnd {
    left,  // ESC: back to the main screen
};

// Shows the list over whatever stands on rows 1 and 2, which it leaves as they are. The text
// looked for last is the browser's, shared both ways.
ListEnd runMessageList(Display& display, BrowserMemory& memory);

}  // namespace vesk
