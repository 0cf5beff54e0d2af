// The main screen: the header with the program's version and the author's address, the title with
// the number of messages counted at start-up between its coloured blocks, and the menu on the
// status bar; and the keys it takes, read in one place.
#pragma once

#include <string_view>

#include "terminal/display.hpp"

namespace vesk {

// The address the header shows and the credits repeat.
inline constexpr std::string_view authorAddress = "N0CALL N0BBS.#NOWHERE.XXX.EURO";

// What a key of the main screen asks for.
enum class MainCommand { statistics, survey, browse, list, traffic, keys, end };

// `lastRecord` is the last record counted at start-up: lastRecord - 1 messages.
void drawMainScreen(Display& display, float lastRecord);

// The next key that the main screen takes; every other key is dropped.
MainCommand readMainCommand(Display& display);

}  // namespace vesk
