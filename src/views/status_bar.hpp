// The furniture every screen shares: the status bar on row 25, the wait for a key, the two-cell
// progress mark and the "One moment please" notices.
#pragma once

#include <optional>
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
// A prompt with what has been typed after it, or the answer to one, from column 1 of the status
// bar; what does not fit on the row is left out.
void showPrompt(Display& display, std::string_view text);

// What a prompt takes: at most `longest` characters, each one that `accepts` lets in.
struct PromptRule {
    std::size_t longest;
    bool (*accepts)(char code);
};

// Reads a line typed after the prompt, which starts with `typed`: Backspace takes a character
// back, Enter gives the line, ESC closes the prompt and gives nothing. Other keys are dropped.
std::optional<std::string> readPrompt(Display& display, std::string_view prompt, std::string typed,
                                      const PromptRule& rule);

}  // namespace vesk
