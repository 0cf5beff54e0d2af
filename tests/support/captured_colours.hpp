// Reading a row that tmux captured with its colours (capture-pane -e): the character and the
// colours and boldness it is shown in, cell by cell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::testing {

inline constexpr int defaultColour = -1;

// Colours in the terminal's numbers: 0 to 7 the ANSI colours (SGR 30-37, 40-47), 8 to 15 their
// bright forms (SGR 90-97, 100-107), higher ones from the 256-colour forms (38;5;N, 48;5;N).
struct CapturedCell {
    std::string character;  // one character, as UTF-8
    int foreground = defaultColour;
    int background = defaultColour;
    bool bold = false;
};

// Blanks that the terminal erased rather than wrote, and trailing blanks, may be missing.
std::vector<CapturedCell> capturedCells(std::string_view row);

}  // namespace vesk::testing
