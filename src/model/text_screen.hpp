// The 80 x 25 colour text screen as a plain value.
//
// Rows run from 1 (top) to 25 (bottom) and columns from 1 (left) to 80 (right); every position in
// the program is a (row, column) pair in these numbers. cells[row - 1][column - 1] is the cell at
// (row, column). The cursor column may be 81: a character has just gone into column 80 and the next
// one printed goes to the next line. Row 25 is special: the cursor may always be moved there,
// clearWindow always blanks it, and a newLine there scrolls the text window instead.
//
// Nothing here does I/O. The console layer reads a TextScreen and shows it; the bell that code 7
// rings is only counted in bellCount, for the console to sound.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr int screenRows = 25;
inline constexpr int screenColumns = 80;
inline constexpr int statusRow = 25;

// The sixteen colours of the PC text palette. Backgrounds use the first eight only.
enum Colour : std::uint8_t {
    black = 0,
    blue = 1,
    green = 2,
    cyan = 3,
    red = 4,
    magenta = 5,
    brown = 6,
    lightGrey = 7,
    darkGrey = 8,
    lightBlue = 9,
    lightGreen = 10,
    lightCyan = 11,
    lightRed = 12,
    lightMagenta = 13,
    yellow = 14,
    brightWhite = 15,
};

struct Cell {
    std::uint8_t character = ' ';  // a code page 437 code
    std::uint8_t foreground = lightGrey;
    std::uint8_t background = black;
    bool operator==(const Cell&) const = default;
};

using ScreenRow = std::array<Cell, screenColumns>;

struct TextScreen {
    std::array<ScreenRow, screenRows> cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    int foreground = lightGrey;
    int background = black;
    int windowTop = 1;
    int windowBottom = 24;
    unsigned bellCount = 0;  // bells rung by printing code 7 so far
    bool operator==(const TextScreen&) const = default;
};

// A cursor place or text window outside the screen's limits. The model ends nothing itself: the
// program turns this into the run-time report "Illegal function call".
struct IllegalFunctionCall {
    const char* file;
    int line;
};

// How a printed item ends.
enum class Ending { stay, nextZone, newLine };

Cell& cellAt(TextScreen& screen, int row, int column);
const Cell& cellAt(const TextScreen& screen, int row, int column);

void setColours(TextScreen& screen, int foreground, int background);
// Row inside the text window or row 25, column 1-80; anything else throws IllegalFunctionCall.
void moveCursor(TextScreen& screen, int row, int column);
// 1 <= top <= bottom <= 25, else IllegalFunctionCall. The cursor goes to (top, 1).
void setTextWindow(TextScreen& screen, int top, int bottom);
void resetTextWindow(TextScreen& screen);
void clearWindow(TextScreen& screen);
void newLine(TextScreen& screen);

void putText(TextScreen& screen, std::string_view text, Ending ending);
void putNumber(TextScreen& screen, float value, Ending ending);
// The only picture the program uses is "###,###,###,###".
void putUsing(TextScreen& screen, float value, std::string_view picture, Ending ending);

// The characters of one row as bytes, for tests and diagnostics.
std::string rowText(const TextScreen& screen, int row);

}  // namespace vesk
