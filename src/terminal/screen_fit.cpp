/*
 * Fits the model to a terminal by calculation alone, keeping no state between calls. The row that
 * hiddenRow picks is the `hidden` argument of terminalRow, so both must serve the same frame.
 * sizeNoticeLines wraps its words greedily.
 */
#include "terminal/screen_fit.hpp"

#include <algorithm>
#include <array>

namespace vesk {

namespace {

// Code 0 and code 255 show as an empty cell, like the blank.
bool blankCell(const Cell& cell) {
    return (cell.character == ' ' || cell.character == 0 || cell.character == 255) &&
           cell.background == black;
}

bool blankRow(const TextScreen& screen, int row) {
    const ScreenRow& cells = screen.cells[static_cast<std::size_t>(row - 1)];
    return std::all_of(cells.begin(), cells.end(), blankCell);
}

std::string sizeText(int columns, int rows) {
    return std::to_string(columns) + " x " + std::to_string(rows);
}

// The notice as the pieces that a line may break between.
std::vector<std::string> noticeWords(int columns, int rows) {
    std::vector<std::string> words{"VESK", "needs", "a", "terminal", "of", "at", "least"};
    words.push_back(sizeText(screenColumns, fewestRows));
    words.insert(words.end(), {"(this", "one", "is"});
    words.push_back(sizeText(columns, rows) + ")");
    return words;
}

}  // namespace

bool modelFits(int columns, int rows) {
    return columns >= screenColumns && rows >= fewestRows;
}

int hiddenRow(const TextScreen& screen, int rows) {
    if (rows >= screenRows) return 0;
    constexpr std::array preferred{fewestRows, 3};
    for (int row : preferred) {
        if (blankRow(screen, row)) return row;
    }
    // Only one row is ever given up, so `rows` must be at least fewestRows.
    return 1;
}

int terminalRow(int modelRow, int hidden) {
    if (hidden == 0 || modelRow < hidden) return modelRow;
    // With row 3 hidden, row 2 stays, row 3 gives 0 and row 25 moves up to 24.
    return modelRow == hidden ? 0 : modelRow - 1;
}

std::vector<std::string> sizeNoticeLines(int columns, int rows) {
    std::vector<std::string> lines;
    for (const std::string& word : noticeWords(columns, rows)) {
        // The 1 counts the joining space: "VESK needs" takes 4 + 1 + 5 = 10 columns.
        const bool fits =
            !lines.empty() && static_cast<int>(lines.back().size() + 1 + word.size()) <= columns;
        if (fits) {
            lines.back() += " " + word;
        } else {
            // A word wider than the terminal is cut; a negative width counts as 0, since the cast
            // would make it huge.
            lines.push_back(word.substr(0, static_cast<std::size_t>(std::max(columns, 0))));
        }
    }
    return lines;
}

}  // namespace vesk
