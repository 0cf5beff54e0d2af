// The furniture every screen shares: the status bar on row 25, the wait for a key, the two-cell
// progress mark and the "One moment please" notices.
#pragma once

#include <string>
#include <string_view>

#include "terminal/display.hpp"

namespace vesk {

inline constexpr std::string_view continuePrompt =
    "Hit a key to continue ...                                      [ESC] End";

// Row 25 becomes the blue bar with the text centred on it; the text window becomes rows 4 to 23
// and the colours those of normal text.
void statusLine(Display& display, std::string_view text);
// The next key text, never empty. Shows the screen first.
std::string waitKey(Display& display);
// Flips the mark at (25, 30) and (25, 31) by the parity of the counter.
void showProgress(Display& display, float counter);
// An empty status bar with the notice from column 1.
void showNotice(Display& display, std::string_view text);

}  // namespace vesk
