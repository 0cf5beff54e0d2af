/*
 * Pins how a screen of 25 rows is fitted to a terminal of another size. hiddenRow picks the row to
 * leave out, 0 meaning none, and terminalRow takes such a number and tells where each row then
 * lands. modelFits sets the smallest size that will do, and sizeNoticeLines words and wraps the
 * notice for a smaller one. The functions are called with plain values, so the tests need no
 * terminal.
 */
#include "terminal/screen_fit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

struct Mark {
    int row;
    Cell cell;
};

// One cell in column 40 is enough to put a row in use; the rest of the screen stays as a new
// TextScreen has it, which counts as blank.
TextScreen screenWith(const std::vector<Mark>& marks) {
    TextScreen screen;
    for (const Mark& mark : marks) cellAt(screen, mark.row, 40) = mark.cell;
    return screen;
}

// Whether a cell is blank depends on what would be seen: a space on blue shows its background,
// while codes 0 and 255 on black show nothing, whatever their foreground.
const Cell letter{'x', lightGrey, black};
const Cell blueBlank{' ', brightWhite, blue};
const Cell nulOnBlack{0, yellow, black};
const Cell code255OnBlack{255, brightWhite, black};

TEST(ScreenFit, HidesTheFirstBlankOfRows24And3ElseRow1) {
    struct Case {
        const char* name;
        std::vector<Mark> marks;
        int rows;
        int hidden;
    };
    // Row 24 is tried first, then row 3. Row 1 is given up when both are in use, even if it is in
    // use itself.
    const Case cases[] = {
        {"25 rows hide nothing", {{24, letter}, {3, letter}}, 25, 0},
        {"more rows hide nothing", {}, 50, 0},
        {"a blank screen", {}, 24, 24},
        {"the main screen: header on rows 1 and 2, bar on 25",
         {{1, blueBlank}, {2, blueBlank}, {25, blueBlank}},
         24,
         24},
        {"row 24 in use", {{24, letter}}, 24, 3},
        {"a coloured blank is not blank", {{24, blueBlank}}, 24, 3},
        {"codes 0 and 255 on black show nothing", {{24, nulOnBlack}, {24, code255OnBlack}}, 24, 24},
        {"rows 24 and 3 in use", {{24, letter}, {3, letter}}, 24, 1},
        {"rows 24, 3 and 1 in use", {{24, letter}, {3, letter}, {1, letter}}, 24, 1},
        {"row 3 in use, row 24 blank", {{3, letter}}, 24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hiddenRow(screenWith(c.marks), c.rows), c.hidden);
    }
}

TEST(ScreenFit, TheRowsBelowTheHiddenOneMoveUp) {
    struct Case {
        int hidden;
        std::vector<int> shownAt;  // the terminal row of model rows 1 to 25
    };
    std::vector<int> identity;
    for (int row = 1; row <= screenRows; ++row) identity.push_back(row);
    const Case cases[] = {
        {0, identity},
        {24, {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
              14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0,  24}},
        {3, {1,  2,  0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {1, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        std::vector<int> shownAt;
        // The hidden row maps to 0, rows above it keep their place and rows below move up by one:
        // with row 3 hidden, row 4 shows at 3 and row 25 at 24.
        for (int row = 1; row <= screenRows; ++row) shownAt.push_back(terminalRow(row, c.hidden));
        EXPECT_EQ(shownAt, c.shownAt);
    }
}

TEST(ScreenFit, TheModelNeedsEightyColumnsAndTwentyFourRows) {
    struct Case {
        int columns;
        int rows;
        bool fits;
    };
    // Both limits are inclusive, and 79 x 24 and 80 x 23 each miss one of them by one.
    const Case cases[] = {{80, 25, true},  {80, 24, true},  {200, 60, true},
                          {79, 24, false}, {80, 23, false}, {40, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        EXPECT_EQ(modelFits(c.columns, c.rows), c.fits);
    }
}

TEST(ScreenFit, TheSizeNoticeBreaksBetweenWordsToFit) {
    struct Case {
        int columns;
        int rows;
        std::vector<std::string> lines;
    };
    // The notice for 63 x 20 is exactly 63 characters long, so it fits on one line at that width
    // and breaks at 62. A size such as 80 x 24 moves to the next line as one piece. At 6 columns a
    // longer piece is cut and its rest dropped, and the lines may outnumber the rows.
    const Case cases[] = {
        {79, 24, {"VESK needs a terminal of at least 80 x 24 (this one is 79 x 24)"}},
        {63, 20, {"VESK needs a terminal of at least 80 x 24 (this one is 63 x 20)"}},
        {62, 20, {"VESK needs a terminal of at least 80 x 24 (this one is", "62 x 20)"}},
        {40, 10, {"VESK needs a terminal of at least", "80 x 24 (this one is 40 x 10)"}},
        {20, 5, {"VESK needs a", "terminal of at least", "80 x 24 (this one is", "20 x 5)"}},
        {6,
         3,
         {"VESK", "needs", "a", "termin", "of at", "least", "80 x 2", "(this", "one is", "6 x 3)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        EXPECT_EQ(sizeNoticeLines(c.columns, c.rows), c.lines);
    }
}

TEST(ScreenFit, TheSizeNoticeNeverOverrunsItsWidthAndLosesNothingThatFits) {
    for (int columns = 1; columns < screenColumns; ++columns) {
        SCOPED_TRACE(columns);
        const std::vector<std::string> lines = sizeNoticeLines(columns, 9);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(static_cast<int>(line.size()), columns) << line;
            // Each break replaces one space, so joining the lines with spaces restores the
            // sentence if nothing was cut.
            joined += (joined.empty() ? "" : " ") + line;
        }
        // A piece is cut only where no line can hold it: the longest, "terminal", is 8 wide.
        if (columns >= 8) {
            EXPECT_EQ(joined, "VESK needs a terminal of at least 80 x 24 (this one is " +
                                  std::to_string(columns) + " x 9)");
        }
    }
}

}  // namespace
}  // namespace vesk
