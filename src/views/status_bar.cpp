#include "views/status_bar.hpp"

#include <cmath>
#include <cstdint>

#include "model/colour_roles.hpp"

namespace vesk {

namespace {

constexpr int workTop = 4;
constexpr int workBottom = 23;
constexpr int markColumn = 30;
constexpr char lowerHalf = '\xDC';
constexpr char upperHalf = '\xDF';

// Centred on column 40; a half column goes to the even neighbour.
int startColumn(std::size_t length) {
    const double start = 40.0 - static_cast<double>(length) / 2.0;
    if (start < 1.0) return 1;
    return static_cast<int>(std::nearbyint(start));
}

void drawBar(TextScreen& screen) {
    moveCursor(screen, statusRow, 1);
    setColours(screen, ColourRole::statusBar);
    putText(screen, std::string(screenColumns, ' '), Ending::stay);
}

}  // namespace

void statusLine(Display& display, std::string_view text) {
    TextScreen& screen = display.screen;
    if (text.size() > screenColumns) text = text.substr(0, screenColumns);
    drawBar(screen);
    moveCursor(screen, statusRow, startColumn(text.size()));
    putText(screen, text, Ending::stay);
    setColours(screen, ColourRole::normalText);
    setTextWindow(screen, workTop, workBottom);
    present(display);
}

std::string waitKey(Display& display) {
    display.console.flush(display.screen);
    return display.console.waitKey();
}

namespace {

// The mark's one rule: its two halves and their colours by the parity of the counter.
struct ProgressMark {
    char left;
    char right;
    ColourRole role;
};

ProgressMark progressMark(float counter) {
    const float half = counter / 2;
    const bool even = half - std::floor(half) == 0;
    if (even) return {lowerHalf, upperHalf, ColourRole::progressEven};
    return {upperHalf, lowerHalf, ColourRole::progressOdd};
}

// Field by field, into the cell where it stands: in the profiles of a pass that led to this, a cell
// built whole and then copied into place showed as a stall on every record.
void putMarkCell(Cell& cell, char character, const RoleColours& colours) {
    cell.character = static_cast<std::uint8_t>(character);
    cell.foreground = colours.foreground;
    cell.background = colours.background;
}

}  // namespace

// Drawn once for every record of a pass, so the two cells go straight into place, leaving the
// screen as printing them there would: the cursor just after them, the colours back to normal.
void showProgress(Display& display, float counter) {
    TextScreen& screen = display.screen;
    const ProgressMark mark = progressMark(counter);
    const RoleColours& colours = roleColours(mark.role);
    ScreenRow& row = screen.cells[std::size_t{statusRow - 1}];
    putMarkCell(row[std::size_t{markColumn - 1}], mark.left, colours);
    putMarkCell(row[std::size_t{markColumn}], mark.right, colours);
    screen.cursorRow = statusRow;
    screen.cursorColumn = markColumn + 2;
    setColours(screen, ColourRole::normalText);
    present(display);
}

namespace {

// An empty status bar with the text from column 1 in the colours of `role`.
void showOnBar(Display& display, ColourRole role, std::string_view text) {
    TextScreen& screen = display.screen;
    statusLine(display, "");
    moveCursor(screen, statusRow, 1);
    setColours(screen, role);
    putText(screen, text, Ending::stay);
    setColours(screen, ColourRole::normalText);
    present(display);
}

}  // namespace

void showNotice(Display& display, std::string_view text) {
    showOnBar(display, ColourRole::notice, text);
}

void showPrompt(Display& display, std::string_view text) {
    showOnBar(display, ColourRole::statusBar, text.substr(0, screenColumns));
}

std::optional<std::string> readPrompt(Display& display, std::string_view prompt, std::string typed,
                                      const PromptRule& rule) {
    for (;;) {
        showPrompt(display, std::string{prompt} + typed);
        const std::string keyText = waitKey(display);
        if (isEscapeKey(keyText)) return std::nullopt;
        if (keyText == enterKey) return typed;
        if (keyText == backspaceKey) {
            if (!typed.empty()) typed.pop_back();
        } else if (keyText.size() == 1 && typed.size() < rule.longest && rule.accepts(keyText[0])) {
            typed += keyText;
        }
    }
}

}  // namespace vesk
