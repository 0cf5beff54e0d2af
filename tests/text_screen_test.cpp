// The screen model: window, cursor, scrolling, clearing, printing with its fit rule, control codes
// and endings. Expectations are whole screens, built cell by cell without the routines under test.
#include "model/text_screen.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "model/number_text.hpp"

namespace vesk {

// A failing comparison shows the screen as rows of text, each followed by its colours (foreground
// and background digits per cell) when they are not all light grey on black, then where the
// cursor and window are.
void PrintTo(const TextScreen& screen, std::ostream* out) {
    *out << "\n";
    // Rows and columns count from 1 here, as cellAt and rowText take them; the cells array behind
    // them counts from 0.
    for (int row = 1; row <= screenRows; ++row) {
        std::string colours;
        bool plain = true;
        for (int column = 1; column <= screenColumns; ++column) {
            const Cell& cell = cellAt(screen, row, column);
            // One differing cell makes the whole row count as coloured. The colour string is built
            // in any case, because that is known only at the end of the row.
            plain = plain && cell.foreground == lightGrey && cell.background == black;
            // Each cell adds two digits, so column n is at offsets 2n - 2 and 2n - 1, and light
            // grey on black reads "70". The masks keep the index inside the digit strings even
            // when a cell holds a value out of range.
            colours += "0123456789ABCDEF"[cell.foreground & 15];
            colours += "01234567"[cell.background & 7];
        }
        *out << row << "\t|" << rowText(screen, row) << "|";
        if (!plain) *out << " " << colours;
        *out << "\n";
    }
    *out << "cursor (" << screen.cursorRow << "," << screen.cursorColumn << ") window "
         << screen.windowTop << "-" << screen.windowBottom << " colours " << screen.foreground
         << " on " << screen.background << " bells " << screen.bellCount;
}

namespace {

// One letter per row, A for row 1 to Y for row 25. With the usual window 4-23, D is its top row, W
// its bottom row, X the row just below it and Y row 25.
constexpr std::string_view everyRow = "ABCDEFGHIJKLMNOPQRSTUVWXY";

// Counted from 1. Column 81 is a real cursor position: column 80 has been filled and the move to
// the next row is still to come. An empty {} gives 0,0, a placeholder for calls whose result goes
// through withWrites, which sets the cursor afterwards.
struct Position {
    int row;
    int column;
};

// Characters set straight into the cells, in the given colours.
struct Write {
    int row;
    int column;
    // Each byte becomes the character of one cell and no control code is obeyed, so the text can
    // hold code 0 or the arrow glyphs as they should appear.
    std::string text;
    // The defaults match the colours of an untouched screen, so a case that never calls setColours
    // can leave them out.
    int foreground = lightGrey;
    int background = black;
};

// Row r filled with the letter rows[r - 1]; a blank stands for an empty row. A shifted letter shows
// at a glance where a row went.
TextScreen lettered(std::string_view rows, int top, int bottom, Position cursor) {
    TextScreen screen;
    // A row string of the wrong length is a mistake in a test table. ADD_FAILURE records it and
    // goes on, which a function returning a value needs, and the early return keeps the loop below
    // from reading past the end of the string.
    if (rows.size() != screenRows) {
        ADD_FAILURE() << "a lettered screen needs 25 rows, not " << rows.size();
        return screen;
    }
    for (int row = 1; row <= screenRows; ++row) {
        for (Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)]) {
            // The character alone changes; the cell keeps its default colours, so a test that
            // expects others has to paint them.
            cell.character = static_cast<std::uint8_t>(rows[static_cast<std::size_t>(row - 1)]);
        }
    }
    // The fields are set directly because moveCursor refuses positions that the tests must start
    // from, such as column 81.
    screen.windowTop = top;
    screen.windowBottom = bottom;
    screen.cursorRow = cursor.row;
    screen.cursorColumn = cursor.column;
    return screen;
}

void write(TextScreen& screen, const Write& w) {
    // The column is not wrapped, so a text has to end by column 80. Output that runs over the edge
    // is listed as two entries, one for each row. The casts turn a signed char such as \xB0 into
    // the code 176.
    for (std::size_t i = 0; i < w.text.size(); ++i) {
        cellAt(screen, w.row, w.column + static_cast<int>(i)) =
            Cell{static_cast<std::uint8_t>(w.text[i]), static_cast<std::uint8_t>(w.foreground),
                 static_cast<std::uint8_t>(w.background)};
    }
}

// This replaces the characters of the row as well as its colours, so anything else expected on the
// row must be written afterwards.
void paintRow(TextScreen& screen, int row, int foreground, int background) {
    write(screen, {row, 1, std::string(screenColumns, ' '), foreground, background});
}

TextScreen blankScreen(int top, int bottom, Position cursor) {
    return lettered(std::string(screenRows, ' '), top, bottom, cursor);
}

// The screen is taken by value, so a freshly built one can be passed in and changed here. The
// writes go in order, a later one covering an earlier one, and the cursor given here replaces the
// one the screen came with.
TextScreen withWrites(TextScreen screen, const std::vector<Write>& writes, Position cursor) {
    for (const Write& w : writes) write(screen, w);
    screen.cursorRow = cursor.row;
    screen.cursorColumn = cursor.column;
    return screen;
}

std::string repeated(char c, int count) {
    return std::string(static_cast<std::size_t>(count), c);
}

// A text of n characters starting at column c stays on its row when c + n - 1 is at most 80: six
// from column 75 end at 80, six from column 76 would end at 81 and move whole to the next row.
// From column 1 there is nothing to gain by moving, so a long text starts there and runs on. A
// text longer than a line that starts mid-row does both: it moves first, then runs on.
TEST(PutText, FitRuleAndColumn81) {
    const std::string eighty = repeated('w', 80);
    const struct {
        const char* name;
        Position start;
        // Codes that print nothing still count for the fit. In the case with two cursor codes only
        // four letters show, which would end at column 79, but the six bytes from column 76 do not
        // fit. Its literal is split because \x1D would otherwise take the following c and d as hex
        // digits.
        std::string text;
        std::vector<Write> writes;
        Position cursor;
    } cases[] = {
        {"fits at column 75", {10, 75}, "abcdef", {{10, 75, "abcdef"}}, {10, 81}},
        {"too long at column 76", {10, 76}, "abcdef", {{11, 1, "abcdef"}}, {11, 7}},
        {"one character at column 80", {10, 80}, "z", {{10, 80, "z"}}, {10, 81}},
        {"80 characters from column 1", {10, 1}, eighty, {{10, 1, eighty}}, {10, 81}},
        {"the next character after column 80",
         {10, 1},
         eighty + "z",
         {{10, 1, eighty}, {11, 1, "z"}},
         {11, 2}},
        {"from column 1 a long text runs on",
         {10, 1},
         eighty + "abc",
         {{10, 1, eighty}, {11, 1, "abc"}},
         {11, 4}},
        {"longer than a line from mid-row",
         {10, 40},
         eighty + "abc",
         {{11, 1, eighty}, {12, 1, "abc"}},
         {12, 4}},
        {"control codes count towards the fit",
         {10, 76},
         "ab\x1C\x1D"
         "cd",
         {{11, 1, "abcd"}},
         {11, 5}},
        {"empty text at column 81", {10, 81}, "", {}, {10, 81}},
        {"row 25 to its last column", {25, 71}, "0123456789", {{25, 71, "0123456789"}}, {25, 81}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen = blankScreen(4, 23, c.start);
        putText(screen, c.text, Ending::stay);
        EXPECT_EQ(screen, withWrites(blankScreen(4, 23, c.start), c.writes, c.cursor));
    }
}

// The character after column 80 on the window's bottom row, or on row 25, scrolls the window.
TEST(PutText, WrapScrollsTheWindowFromItsBottomRowAndFromRow25) {
    const std::string eighty = repeated('w', 80);
    const struct {
        int row;
        // The letters after the scroll, before the writes. From row 23 the filled line moves up to
        // row 22 with the window. From row 25 it stays, being outside the window, while the z
        // still lands on row 23. D is lost in both cases.
        std::string rows;
        std::vector<Write> writes;
    } cases[] = {
        {23, "ABCEFGHIJKLMNOPQRSTUV  XY", {{22, 1, eighty}, {23, 1, "z"}}},
        {25, "ABCEFGHIJKLMNOPQRSTUVW X ", {{25, 1, eighty}, {23, 1, "z"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        TextScreen screen = lettered(everyRow, 4, 23, {c.row, 1});
        putText(screen, eighty, Ending::stay);
        // Filling column 80 does not scroll by itself; the cursor waits at column 81 until another
        // character comes. The two calls are separate so that this state can be checked in
        // between.
        EXPECT_EQ(screen.cursorColumn, 81);
        putText(screen, "z", Ending::stay);
        EXPECT_EQ(screen, withWrites(lettered(c.rows, 4, 23, {}), c.writes, {23, 2}));
    }
}

// A new line scrolls from the window's bottom row or from row 25 below it, and the cursor then
// stands on the window's bottom row. From other rows it just moves down, as from row 24 to 25 when
// the window is the whole screen.
TEST(NewLine, ScrollsOnlyTheWindow) {
    const struct {
        const char* name;
        int top, bottom;
        int row;
        std::string rows;  // afterwards; a new blank row comes in yellow on blue
        int newRow;        // the row that scrolled in, 0 for none
        Position cursor;
    } cases[] = {
        {"row 25 below window 4-23", 4, 23, 25, "ABCEFGHIJKLMNOPQRSTUVW XY", 23, {23, 1}},
        {"bottom row of window 4-23", 4, 23, 23, "ABCEFGHIJKLMNOPQRSTUVW XY", 23, {23, 1}},
        {"inside window 4-23", 4, 23, 10, std::string(everyRow), 0, {11, 1}},
        {"whole screen from row 25", 1, 25, 25, "BCDEFGHIJKLMNOPQRSTUVWXY ", 25, {25, 1}},
        {"whole screen from row 24", 1, 25, 24, std::string(everyRow), 0, {25, 1}},
        {"start-up window 1-24", 1, 24, 24, "BCDEFGHIJKLMNOPQRSTUVWX Y", 24, {24, 1}},
        {"one-row window", 7, 7, 7, "ABCDEF HIJKLMNOPQRSTUVWXY", 7, {7, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at column 5 makes the return to column 1 visible in the comparison.
        TextScreen screen = lettered(everyRow, c.top, c.bottom, {c.row, 5});
        // Set after the letters are in place, so existing rows keep light grey on black and a row
        // that scrolls in is told apart by its colours.
        setColours(screen, yellow, blue);
        newLine(screen);
        TextScreen expected = lettered(c.rows, c.top, c.bottom, c.cursor);
        setColours(expected, yellow, blue);
        if (c.newRow != 0) paintRow(expected, c.newRow, yellow, blue);
        EXPECT_EQ(screen, expected);
    }
}

// Row 25 is blanked even when the window ends above it: with window 4-23 the X of row 24 survives
// and the Y of row 25 does not. The cursor goes to column 1 of the window's top row.
TEST(ClearWindow, BlanksTheWindowAndRow25) {
    const struct {
        int top, bottom;
        std::string rows;
    } cases[] = {
        {4, 23, "ABC                    X "},
        {5, 24, "ABCD                     "},
        {1, 25, std::string(screenRows, ' ')},
        {1, 1, " BCDEFGHIJKLMNOPQRSTUVWX "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        TextScreen screen = lettered(everyRow, c.top, c.bottom, {c.bottom, 40});
        setColours(screen, brightWhite, blue);
        clearWindow(screen);
        TextScreen expected = lettered(c.rows, c.top, c.bottom, {c.top, 1});
        setColours(expected, brightWhite, blue);
        for (int row = c.top; row <= c.bottom; ++row) paintRow(expected, row, brightWhite, blue);
        // Painted separately because row 25 usually lies outside the window. For window 1-25 it is
        // painted twice, with the same result.
        paintRow(expected, statusRow, brightWhite, blue);
        EXPECT_EQ(screen, expected);
    }
}

// Zones start at columns 1, 15, 29, 43 and 57. The ending prints blanks up to the next start: from
// column 7 that is 8 blanks to column 15. A cursor already on a start skips a whole zone, so 14
// characters from column 1 lead to column 29. From column 57 on, the ending starts a new row and
// prints no blanks.
TEST(Endings, NextZone) {
    const struct {
        const char* name;
        Position start;
        std::vector<std::string> items;
        std::vector<Write> writes;  // items in 7 on 0, zone blanks in yellow on blue
        Position cursor;
    } cases[] = {
        {"6 characters from column 1",
         {10, 1},
         {"abcdef"},
         {{10, 1, "abcdef"}, {10, 7, repeated(' ', 8), yellow, blue}},
         {10, 15}},
        {"14 characters fill a zone, the next is skipped",
         {10, 1},
         {repeated('n', 14)},
         {{10, 1, repeated('n', 14)}, {10, 15, repeated(' ', 14), yellow, blue}},
         {10, 29}},
        {"from column 56", {10, 56}, {""}, {{10, 56, " ", yellow, blue}}, {10, 57}},
        {"from column 57", {10, 57}, {""}, {}, {11, 1}},
        {"five zones, then the next row",
         {10, 1},
         {"a", "b", "c", "d", "e"},
         {{10, 1, "a"},
          {10, 2, repeated(' ', 13), yellow, blue},
          {10, 15, "b"},
          {10, 16, repeated(' ', 13), yellow, blue},
          {10, 29, "c"},
          {10, 30, repeated(' ', 13), yellow, blue},
          {10, 43, "d"},
          {10, 44, repeated(' ', 13), yellow, blue},
          {10, 57, "e"}},
         {11, 1}},
        {"from column 81", {10, 71}, {repeated('x', 10)}, {{10, 71, repeated('x', 10)}}, {11, 1}},
        {"from column 81 on the bottom row",
         {23, 75},
         {"xxxxxx"},
         {{22, 75, "xxxxxx"}, {23, 1, repeated(' ', 80), yellow, blue}},
         {23, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen = blankScreen(4, 23, c.start);
        for (const std::string& item : c.items) {
            // Items and endings get different colours, so the blanks that the ending prints can be
            // told from untouched cells, which are blank too.
            setColours(screen, lightGrey, black);
            putText(screen, item, Ending::stay);
            setColours(screen, yellow, blue);
            // An empty text makes the ending act alone, from wherever the item left the cursor,
            // including column 81.
            putText(screen, "", Ending::nextZone);
        }
        TextScreen expected = withWrites(blankScreen(4, 23, {}), c.writes, c.cursor);
        setColours(expected, yellow, blue);
        EXPECT_EQ(screen, expected);
    }
}

// The line of 80 characters leaves the cursor at column 81, and its newLine ending then moves down
// one row, not two: the f belongs on row 12, with no empty row between.
TEST(Endings, StayAndNewLine) {
    TextScreen screen = blankScreen(4, 23, {10, 1});
    putText(screen, "ab", Ending::stay);
    putText(screen, "cd", Ending::newLine);
    putText(screen, repeated('e', 80), Ending::newLine);
    putText(screen, "f", Ending::stay);
    const std::vector<Write> writes = {{10, 1, "abcd"}, {11, 1, repeated('e', 80)}, {12, 1, "f"}};
    EXPECT_EQ(screen, withWrites(blankScreen(4, 23, {}), writes, {12, 2}));
}

// The screen is lettered so that printed blanks differ from mere cursor moves: a tab wipes
// letters, a cursor code leaves them. Tab stops are 8 columns apart, so a tab at column 2 prints 7
// blanks and the next character lands in column 9. Left and right pass from row to row inside the
// window but stop at its corners, and on row 25 up, down and a step past either edge do nothing.
TEST(PutText, ControlCodes) {
    const std::string eighty = repeated('w', 80);
    // The bell count is the last field of a case, so the bell case has to spell out the rows
    // before it; this is the value it passes.
    const std::string letters{everyRow};
    const struct {
        const char* name;
        Position start;
        std::string text;
        std::vector<Write> writes;
        Position cursor;
        // Cases that scroll or clear give their own rows. The writes are at their final places:
        // "ab" printed on row 23 and then scrolled is listed on row 22.
        std::string rows{everyRow};  // the lettered rows before the writes
        unsigned bells = 0;
    } cases[] = {
        {"bell rings and does not move", {10, 1}, "a\a\ab", {{10, 1, "ab"}}, {10, 3}, letters, 2},
        {"tab to column 9", {10, 1}, "a\tb", {{10, 1, "a       b"}}, {10, 10}},
        {"tab on a stop prints a whole stop", {10, 9}, "\t", {{10, 9, repeated(' ', 8)}}, {10, 17}},
        {"tab at column 80", {10, 80}, "\t", {{10, 80, " "}}, {10, 81}},
        {"tab at column 73", {10, 73}, "\t", {{10, 73, repeated(' ', 8)}}, {10, 81}},
        {"tab after column 80",
         {10, 1},
         eighty + "\t",
         {{10, 1, eighty}, {11, 1, repeated(' ', 8)}},
         {11, 9}},
        {"carriage return", {10, 3}, "ab\rcd", {{10, 3, "ab"}, {11, 1, "cd"}}, {11, 3}},
        {"line feed", {10, 3}, "ab\ncd", {{10, 3, "ab"}, {11, 1, "cd"}}, {11, 3}},
        {"carriage return on the bottom row",
         {23, 1},
         "ab\r",
         {{22, 1, "ab"}},
         {23, 1},
         "ABCEFGHIJKLMNOPQRSTUVW XY"},
        {"home", {10, 40}, "\vz", {{4, 1, "z"}}, {4, 2}},
        {"home from row 25", {25, 40}, "\v", {}, {4, 1}},
        {"form feed clears window and row 25",
         {10, 40},
         "ab\fz",
         {{4, 1, "z"}},
         {4, 2},
         "ABC                    X "},
        {"right", {10, 5}, "\x1C", {}, {10, 6}},
        {"right from column 80", {10, 80}, "\x1C", {}, {11, 1}},
        {"right from column 80 of the bottom row", {23, 80}, "\x1C", {}, {23, 80}},
        {"right on row 25", {25, 5}, "\x1C", {}, {25, 6}},
        {"right from column 80 of row 25", {25, 80}, "\x1C", {}, {25, 80}},
        {"left", {10, 5}, "\x1D", {}, {10, 4}},
        {"left from column 1", {10, 1}, "\x1D", {}, {9, 80}},
        {"left from column 1 of the top row", {4, 1}, "\x1D", {}, {4, 1}},
        {"left from column 1 of row 25", {25, 1}, "\x1D", {}, {25, 1}},
        {"up", {10, 5}, "\x1E", {}, {9, 5}},
        {"up from the top row", {4, 5}, "\x1E", {}, {4, 5}},
        {"up from row 25", {25, 5}, "\x1E", {}, {25, 5}},
        {"down", {10, 5}, "\x1F", {}, {11, 5}},
        {"down from the bottom row", {23, 5}, "\x1F", {}, {23, 5}},
        {"down from row 25", {25, 5}, "\x1F", {}, {25, 5}},
        {"moves then prints",
         {10, 5},
         "\x1F\x1F\x1Cx\x1E\x1D\x1Dy",
         {{12, 6, "x"}, {11, 5, "y"}},
         {11, 6}},
        {"arrows are glyphs", {10, 1}, "\x18\x19\x1A\x1B", {{10, 1, "\x18\x19\x1A\x1B"}}, {10, 5}},
        {"code 0 is a glyph",
         {10, 1},
         std::string("a\0b", 3),
         {{10, 1, std::string("a\0b", 3)}},
         {10, 4}},
        {"codes above 127 are glyphs", {10, 1}, "\xB0\xDB\xFF", {{10, 1, "\xB0\xDB\xFF"}}, {10, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen screen = lettered(everyRow, 4, 23, c.start);
        putText(screen, c.text, Ending::stay);
        TextScreen expected = withWrites(lettered(c.rows, 4, 23, {}), c.writes, c.cursor);
        // The helpers do not set the bell count, so it is filled in here before the whole screens
        // are compared.
        expected.bellCount = c.bells;
        EXPECT_EQ(screen, expected);
    }
}

// The trailing blank counts towards the fit: "-7 " takes three columns, so it fits from column 78
// and moves to the next row from column 79. A number that is not negative has a blank in the place
// of its sign, which makes 42 four characters wide.
TEST(PutNumber, NumberTextAndOneBlank) {
    const struct {
        float value;
        Position start;
        std::vector<Write> writes;
        Position cursor;
    } cases[] = {
        {0.0f, {10, 1}, {{10, 1, " 0 "}}, {10, 4}},
        {42.0f, {10, 1}, {{10, 1, " 42 "}}, {10, 5}},
        {12345678.0f, {10, 1}, {{10, 1, " 1.234568E+07 "}}, {10, 15}},
        {-7.0f, {10, 78}, {{10, 78, "-7 "}}, {10, 81}},
        {-7.0f, {10, 79}, {{11, 1, "-7 "}}, {11, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(numberText(c.value));
        TextScreen screen = blankScreen(4, 23, c.start);
        putNumber(screen, c.value, Ending::stay);
        EXPECT_EQ(screen, withWrites(blankScreen(4, 23, {}), c.writes, c.cursor));
    }
}

TEST(PutUsing, PicturePrintedWithoutTheFitRule) {
    constexpr std::string_view picture = "###,###,###,###";
    // The expected text comes from pictureText itself, so this test checks where the picture
    // lands, not how the number is formatted.
    const std::string shown = pictureText(1234567.0f, picture);
    // The picture is 15 characters wide. From column 70 it does not move to the next row as
    // putText would have it: 11 characters fill columns 70 to 80 and the other 4 run on to row 11,
    // leaving the cursor at column 5.
    const struct {
        const char* name;
        Position start;
        Ending ending;
        std::string rows;
        std::vector<Write> writes;
        Position cursor;
    } cases[] = {
        {"from column 1, stay", {10, 1}, Ending::stay, "", {{10, 1, shown}}, {10, 16}},
        {"from column 1, newLine", {10, 1}, Ending::newLine, "", {{10, 1, shown}}, {11, 1}},
        {"runs over column 80",
         {10, 70},
         Ending::stay,
         "",
         {{10, 70, shown.substr(0, 11)}, {11, 1, shown.substr(11)}},
         {11, 5}},
        {"newLine on the bottom row scrolls",
         {23, 1},
         Ending::newLine,
         "ABCEFGHIJKLMNOPQRSTUVW XY",
         {{22, 1, shown}},
         {23, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty rows field stands for a screen that did not scroll.
        const std::string rows = c.rows.empty() ? std::string(everyRow) : c.rows;
        TextScreen screen = lettered(everyRow, 4, 23, c.start);
        putUsing(screen, 1234567.0f, picture, c.ending);
        EXPECT_EQ(screen, withWrites(lettered(rows, 4, 23, {}), c.writes, c.cursor));
    }
}

TEST(MoveCursor, InsideTheWindowOrOnRow25) {
    for (const Position p : {Position{25, 30}, Position{4, 1}, Position{23, 80}, Position{25, 1}}) {
        SCOPED_TRACE(::testing::Message() << p.row << "," << p.column);
        TextScreen screen = lettered(everyRow, 4, 23, {10, 10});
        moveCursor(screen, p.row, p.column);
        EXPECT_EQ(screen, lettered(everyRow, 4, 23, p));
    }
}

// Whether the operation refused, leaving the screen as it was.
bool refuses(void (*operation)(TextScreen&, int, int), int first, int second) {
    TextScreen screen = lettered(everyRow, 4, 23, {10, 10});
    try {
        operation(screen, first, second);
    } catch (const IllegalFunctionCall&) {
        // Throwing is not enough: a call that moved the cursor or the window before it threw makes
        // this false.
        return screen == lettered(everyRow, 4, 23, {10, 10});
    }
    return false;
}

// The limits are those of the window 4-23 that refuses sets up. Row 24 is refused although row 25
// beyond it is allowed, and so is column 81, although printing can leave the cursor there.
TEST(ScreenLimits, OutsideTheirLimitsEndWithIllegalFunctionCall) {
    const struct {
        const char* name;
        // One table serves both functions because they take the same parameters; a change to
        // either signature breaks it.
        void (*operation)(TextScreen&, int, int);
        int first, second;
    } cases[] = {
        {"moveCursor row 24 below the window", moveCursor, 24, 1},
        {"moveCursor row 3 above the window", moveCursor, 3, 1},
        {"moveCursor row 0", moveCursor, 0, 1},
        {"moveCursor row 26", moveCursor, 26, 1},
        {"moveCursor column 0", moveCursor, 10, 0},
        {"moveCursor column 81", moveCursor, 25, 81},
        {"setTextWindow top 0", setTextWindow, 0, 10},
        {"setTextWindow top below bottom", setTextWindow, 11, 10},
        {"setTextWindow bottom 26", setTextWindow, 1, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(refuses(c.operation, c.first, c.second));
    }
}

// The steps share one screen, so each starts from the window and cursor the last one left. A
// window of row 25 alone is accepted, and the reset gives the whole screen, 1-25, with the cursor
// at its top left.
TEST(TextWindow, SetAndResetMoveTheCursorAndKeepTheCells) {
    TextScreen screen = lettered(everyRow, 4, 23, {10, 10});
    setTextWindow(screen, 5, 24);
    EXPECT_EQ(screen, lettered(everyRow, 5, 24, {5, 1}));
    setTextWindow(screen, 25, 25);
    EXPECT_EQ(screen, lettered(everyRow, 25, 25, {25, 1}));
    resetTextWindow(screen);
    EXPECT_EQ(screen, lettered(everyRow, 1, 25, {1, 1}));
}

}  // namespace
}  // namespace vesk
