/*
 * Keeps the cells, cursor and text window of a TextScreen in step while text is printed into it.
 * The put functions send each character through printCharacter, which acts on a control code or
 * else writes a cell in the current colours, and then apply the Ending. Wrapping, codes 10 and 13,
 * and endings that break the line share newLine, where the window scrolls. While the screen is
 * changed through these functions alone, the cursor row stays inside the window or on row 25.
 */
#include "model/text_screen.hpp"

#include <cassert>

#include "model/number_text.hpp"

namespace vesk {

namespace {

// Column 81 is a waiting state with no cell behind it: the wrap comes with the next character
// written, so filling column 80 of the bottom row does not scroll yet.
constexpr int pastRightEdge = screenColumns + 1;
constexpr int zoneWidth = 14;
// Zones start at columns 1, 15, 29, 43 and 57; from 57 on, the next zone is the next line.
constexpr int lastZoneStart = 57;
constexpr int tabWidth = 8;

enum ControlCode : unsigned char {
    bell = 7,
    tab = 9,
    lineFeed = 10,
    home = 11,
    formFeed = 12,
    carriageReturn = 13,
    cursorRight = 28,
    cursorLeft = 29,
    cursorUp = 30,
    cursorDown = 31,
};

bool insideWindow(const TextScreen& screen, int row) {
    return row >= screen.windowTop && row <= screen.windowBottom;
}

Cell blankCell(const TextScreen& screen) {
    return {' ', static_cast<std::uint8_t>(screen.foreground),
            static_cast<std::uint8_t>(screen.background)};
}

void blankRow(TextScreen& screen, int row) {
    screen.cells[static_cast<std::size_t>(row - 1)].fill(blankCell(screen));
}

void placeCursor(TextScreen& screen, int row, int column) {
    screen.cursorRow = row;
    screen.cursorColumn = column;
}

// Only the text window moves; row 25 and the rows around the window stay put.
void scrollWindowUp(TextScreen& screen) {
    // Going from the top down reads each row before it is overwritten. A window of one row skips
    // the loop and is just blanked.
    for (int row = screen.windowTop; row < screen.windowBottom; ++row) {
        screen.cells[static_cast<std::size_t>(row - 1)] =
            screen.cells[static_cast<std::size_t>(row)];
    }
    blankRow(screen, screen.windowBottom);
}

// A character that is not a control: it goes into the cell at the cursor, on the next line when
// the cursor has already passed column 80.
void writeCharacter(TextScreen& screen, unsigned char character) {
    if (screen.cursorColumn == pastRightEdge) newLine(screen);
    Cell& cell = cellAt(screen, screen.cursorRow, screen.cursorColumn);
    cell = blankCell(screen);
    cell.character = character;
    ++screen.cursorColumn;
}

void tabulate(TextScreen& screen) {
    // At least one blank is written, even on a tab stop: column 1 goes to 9, and 9 to 17. From
    // column 80 it ends at 81; from 81 the first blank wraps and the tab ends at column 9 of the
    // new line.
    do {
        writeCharacter(screen, ' ');
    } while ((screen.cursorColumn - 1) % tabWidth != 0);
}

// Row 25 outside the window counts as neither the window's top nor its bottom row: the cursor
// cannot leave it by these codes.
bool mayMoveDown(const TextScreen& screen) {
    return insideWindow(screen, screen.cursorRow) && screen.cursorRow != screen.windowBottom;
}

bool mayMoveUp(const TextScreen& screen) {
    return insideWindow(screen, screen.cursorRow) && screen.cursorRow != screen.windowTop;
}

void moveRight(TextScreen& screen) {
    // Column 80 and the waiting column 81 both lead to column 1 of the next row, or stay put when
    // that row may not be entered. Nothing scrolls here.
    if (screen.cursorColumn < screenColumns) {
        ++screen.cursorColumn;
    } else if (mayMoveDown(screen)) {
        placeCursor(screen, screen.cursorRow + 1, 1);
    }
}

void moveLeft(TextScreen& screen) {
    if (screen.cursorColumn > 1) {
        --screen.cursorColumn;
    } else if (mayMoveUp(screen)) {
        placeCursor(screen, screen.cursorRow - 1, screenColumns);
    }
}

// Returns false for a character that is not a control and is to be shown as a glyph.
bool actOnControl(TextScreen& screen, unsigned char character) {
    switch (character) {
        case bell:
            ++screen.bellCount;
            return true;
        case tab:
            tabulate(screen);
            return true;
        // Either code is a full line break, so the pair 13, 10 moves down twice.
        case lineFeed:
        case carriageReturn:
            newLine(screen);
            return true;
        case home:
            placeCursor(screen, screen.windowTop, 1);
            return true;
        case formFeed:
            clearWindow(screen);
            return true;
        case cursorRight:
            moveRight(screen);
            return true;
        case cursorLeft:
            moveLeft(screen);
            return true;
        case cursorUp:
            if (mayMoveUp(screen)) --screen.cursorRow;
            return true;
        case cursorDown:
            if (mayMoveDown(screen)) ++screen.cursorRow;
            return true;
        default:
            return false;
    }
}

void printCharacter(TextScreen& screen, unsigned char character) {
    if (!actOnControl(screen, character)) writeCharacter(screen, character);
}

void nextZone(TextScreen& screen) {
    const int column = screen.cursorColumn;
    if (column >= lastZoneStart) {
        newLine(screen);
        return;
    }
    // Column 20 gives 20 + 14 - 5 = 29. A zone start moves on a whole zone, 15 to 29, and column
    // 56 gives 57, so these blanks never reach the right edge.
    const int zoneStart = column + zoneWidth - (column - 1) % zoneWidth;
    while (screen.cursorColumn < zoneStart) writeCharacter(screen, ' ');
}

void applyEnding(TextScreen& screen, Ending ending) {
    switch (ending) {
        case Ending::stay:
            break;
        case Ending::nextZone:
            nextZone(screen);
            break;
        case Ending::newLine:
            newLine(screen);
            break;
    }
}

}  // namespace

Cell& cellAt(TextScreen& screen, int row, int column) {
    assert(row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns);
    return screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

const Cell& cellAt(const TextScreen& screen, int row, int column) {
    assert(row >= 1 && row <= screenRows && column >= 1 && column <= screenColumns);
    return screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void setColours(TextScreen& screen, int foreground, int background) {
    assert(foreground >= black && foreground <= brightWhite);
    assert(background >= black && background <= lightGrey);
    screen.foreground = foreground;
    screen.background = background;
}

void moveCursor(TextScreen& screen, int row, int column) {
    // The check comes before any change, so a throw leaves the cursor where it was.
    const bool rowAllowed = insideWindow(screen, row) || row == statusRow;
    if (!rowAllowed || column < 1 || column > screenColumns)
        throw IllegalFunctionCall{__FILE__, __LINE__};
    placeCursor(screen, row, column);
}

void setTextWindow(TextScreen& screen, int top, int bottom) {
    if (top < 1 || top > bottom || bottom > screenRows)
        throw IllegalFunctionCall{__FILE__, __LINE__};
    screen.windowTop = top;
    screen.windowBottom = bottom;
    placeCursor(screen, top, 1);
}

void resetTextWindow(TextScreen& screen) {
    // This window takes in row 25, while that of a new TextScreen ends at row 24.
    setTextWindow(screen, 1, screenRows);
}

void clearWindow(TextScreen& screen) {
    for (int row = screen.windowTop; row <= screen.windowBottom; ++row) blankRow(screen, row);
    blankRow(screen, statusRow);
    placeCursor(screen, screen.windowTop, 1);
}

// The one scroll rule: on the window's bottom row, and on row 25 wherever the window is, the window
// scrolls and the cursor starts its bottom row again.
void newLine(TextScreen& screen) {
    if (screen.cursorRow == screen.windowBottom || screen.cursorRow == statusRow) {
        scrollWindowUp(screen);
        placeCursor(screen, screen.windowBottom, 1);
    } else {
        placeCursor(screen, screen.cursorRow + 1, 1);
    }
}

void putText(TextScreen& screen, std::string_view text, Ending ending) {
    const int column = screen.cursorColumn;
    // From column 71 there is room for 10: ten characters fit and leave the cursor at 81, eleven
    // start on a new line. Control codes count too. From column 1 nothing is moved, and a text
    // longer than 80 wraps in writeCharacter.
    const auto room = static_cast<std::size_t>(pastRightEdge - column);
    if (column > 1 && text.size() > room) newLine(screen);
    for (const char character : text) printCharacter(screen, static_cast<unsigned char>(character));
    applyEnding(screen, ending);
}

void putNumber(TextScreen& screen, float value, Ending ending) {
    // The trailing blank counts towards the fit, so the value 5 needs three columns.
    putText(screen, numberText(value) + " ", ending);
}

void putUsing(TextScreen& screen, float value, std::string_view picture, Ending ending) {
    // Unlike putText, this makes no fit check: a field that meets the right edge goes on in the
    // next line.
    for (const char character : pictureText(value, picture)) {
        printCharacter(screen, static_cast<unsigned char>(character));
    }
    applyEnding(screen, ending);
}

std::string rowText(const TextScreen& screen, int row) {
    std::string text;
    // The result has 80 bytes, trailing blanks included.
    for (const Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)]) {
        text += static_cast<char>(cell.character);
    }
    return text;
}

}  // namespace vesk
