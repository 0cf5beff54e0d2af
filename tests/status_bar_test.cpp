/*
 * Checks what the status-bar functions leave on the screen model, with a headless console in place
 * of a terminal. Each case starts from a fresh screen, makes one or two calls, then compares row
 * 25 cell by cell or as text, together with the window, cursor and colours left for whatever
 * prints next. The progress mark is also compared with the same mark made by ordinary cursor,
 * colour and text calls, and the key test feeds keys in beforehand and looks at the frames the
 * console kept.
 */
#include "views/status_bar.hpp"

#include <gtest/gtest.h>

#include "headless/headless_console.hpp"

namespace vesk {
namespace {

// Members are initialised in the order they are declared, so the console must stay first: the
// display's initialiser uses it.
struct Bar {
    HeadlessConsole console;
    Display display{TextScreen{}, console};
};

TEST(StatusLine, CentresTheTextOnTheBlueBar) {
    struct Case {
        std::size_t length;
        // The one-based column where the text should start.
        int column;
    };
    // Odd lengths leave a half column, which goes to the even neighbour.
    const Case cases[] = {{0, 40}, {21, 30}, {23, 28}, {62, 9}, {72, 4}, {78, 1}, {79, 1}, {80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "length " << c.length);
        Bar bar;
        // Opens the window to the full screen first, so that the 4 to 23 found below can only have
        // been set by the call under test.
        setTextWindow(bar.display.screen, 1, 25);
        const std::string text(c.length, 'x');
        statusLine(bar.display, text);
        const std::string expected =
            std::string(static_cast<std::size_t>(c.column - 1), ' ') + text;
        EXPECT_EQ(rowText(bar.display.screen, 25),
                  expected + std::string(80 - expected.size(), ' '));
        // The padding on both sides must carry the bar's colours too, which the comparison of
        // characters cannot show.
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(cellAt(bar.display.screen, 25, column).foreground, brightWhite);
            EXPECT_EQ(cellAt(bar.display.screen, 25, column).background, blue);
        }
        const TextScreen& screen = bar.display.screen;
        EXPECT_EQ(screen.windowTop, 4);
        EXPECT_EQ(screen.windowBottom, 23);
        EXPECT_EQ(screen.cursorRow, 4);
        EXPECT_EQ(screen.cursorColumn, 1);
        EXPECT_EQ(screen.foreground, lightGrey);
        EXPECT_EQ(screen.background, black);
        // A full-width text fills the row and nothing scrolls.
        EXPECT_EQ(rowText(screen, 24), std::string(80, ' '));
    }
}

TEST(ShowProgress, FlipsByParity) {
    struct Case {
        float counter;
        char left, right;
        int colour;
    };
    // Odd counters give the upper half block first in yellow, even ones the lower half block first
    // in red; 0 counts as even.
    const Case cases[] = {
        {3, '\xDF', '\xDC', yellow}, {4, '\xDC', '\xDF', red}, {0, '\xDC', '\xDF', red}};
    for (const Case& c : cases) {
        Bar bar;
        showProgress(bar.display, c.counter);
        const TextScreen& screen = bar.display.screen;
        EXPECT_EQ(cellAt(screen, 25, 30), (Cell{static_cast<std::uint8_t>(c.left),
                                                static_cast<std::uint8_t>(c.colour), blue}));
        EXPECT_EQ(cellAt(screen, 25, 31), (Cell{static_cast<std::uint8_t>(c.right),
                                                static_cast<std::uint8_t>(c.colour), blue}));
        // The two characters fill columns 30 and 31, so the cursor ends at 32.
        EXPECT_EQ(screen.cursorColumn, 32);
        EXPECT_EQ(screen.foreground, lightGrey);
    }
}

// Wherever the cursor and the colours were, and whatever the screen held, the mark leaves the whole
// screen as printing its two characters at (25, 30) in the mark's colours would, then normal text.
TEST(ShowProgress, LeavesTheScreenAsPrintingTheMarkThere) {
    struct Case {
        float counter;
        const char* mark;
        int foreground;
    };
    const Case cases[] = {{7, "\xDF\xDC", yellow}, {8, "\xDC\xDF", red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        Bar bar;
        TextScreen& screen = bar.display.screen;
        setTextWindow(screen, 4, 23);
        setColours(screen, lightCyan, magenta);
        moveCursor(screen, 25, 1);
        // Fills the bar's row, so that a mark touching more than its two cells would show.
        putText(screen, std::string(80, '#'), Ending::stay);
        moveCursor(screen, 9, 17);
        putText(screen, "held", Ending::stay);

        // The copy must be taken before the call, as screen refers to the display's own screen.
        TextScreen printed = screen;
        moveCursor(printed, 25, 30);
        setColours(printed, c.foreground, blue);
        putText(printed, c.mark, Ending::stay);
        setColours(printed, lightGrey, black);

        showProgress(bar.display, c.counter);
        EXPECT_EQ(screen, printed);
        EXPECT_EQ(screen.cursorRow, 25);
    }
}

// The mark lands on the last two characters of the 31-character notice only.
TEST(ShowNotice, TextFromColumnOneUnderTheMark) {
    struct Case {
        std::string notice;
        std::string shown;
    };
    // The mark covers columns 30 and 31. The first notice is 31 characters long and loses its last
    // two dots; the second is 29 long and the mark follows it directly; the third is 21 long, so
    // eight blanks lie between.
    const Case cases[] = {
        {"One moment please, analysing...", "One moment please, analysing.\xDC\xDF"},
        {"One moment please, reading...", "One moment please, reading...\xDC"},
        {"One moment please ...", "One moment please ...        \xDC"},
    };
    for (const Case& c : cases) {
        Bar bar;
        showNotice(bar.display, c.notice);
        EXPECT_EQ(bar.display.screen.cursorColumn, static_cast<int>(c.notice.size()) + 1);
        EXPECT_EQ(bar.display.screen.windowTop, 4);
        showProgress(bar.display, 2);
        EXPECT_EQ(rowText(bar.display.screen, 25).substr(0, c.shown.size()), c.shown);
        EXPECT_EQ(cellAt(bar.display.screen, 25, 1).background, blue);
    }
}

TEST(WaitKey, ShowsTheScreenAndReturnsTheKey) {
    HeadlessConsole console({extendedKey(scanCode::f1), escape});
    Display display{TextScreen{}, console};
    putText(display.screen, "ready", Ending::stay);
    // The length is given because the key text begins with a NUL, which would otherwise end the
    // string at once.
    EXPECT_EQ(waitKey(display), std::string("\0;", 2));
    EXPECT_EQ(waitKey(display), "\x1b");
    // One frame for each key waited for. This stops the test on a mismatch, so the frame read next
    // exists.
    ASSERT_EQ(console.frames().size(), 2u);
    EXPECT_EQ(rowText(console.frames()[0], 1).substr(0, 5), "ready");
}

}  // namespace
}  // namespace vesk
