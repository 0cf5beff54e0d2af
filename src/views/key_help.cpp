/*
 * Draws a screen's keys as a two-column panel and holds it until a key is hit. The two public
 * functions differ in their data alone: each hands a heading, a table of key lines and a return
 * prompt to the same routine. That routine clears the window, fills the status line, writes the
 * heading and then one row for each table entry, in table order. It returns with the panel still
 * drawn, so the caller has to redraw its own screen.
 */
#include "views/key_help.hpp"

#include <array>
#include <span>
#include <string_view>

#include "model/colour_roles.hpp"
#include "views/status_bar.hpp"

namespace vesk {

namespace {

struct KeyLine {
    // Empty where a row carries on the meaning above it, as the second row of F5 does.
    std::string_view keys;
    std::string_view meaning;
};

// The arrows are the code page 437 glyphs of the help line: 26 right, 27 left, 25 down, 24 up.
constexpr std::array<KeyLine, 12> keyLines{{
    {"\x1A Right", "the next message"},
    {"\x1B Left", "the message before"},
    {"\x19 Down", "ten messages on"},
    {"\x18 Up", "ten messages back"},
    {"Home", "the first message"},
    {"End", "the last message"},
    {"0-9", "go to a message number: type it, then Enter"},
    {"/", "find a text in From, To, @ BBS, BID or Title, then Enter"},
    {"n", "find the same text again, onwards"},
    {"N", "find the same text again, backwards"},
    {"?", "these keys"},
    {"ESC", "back to the main screen"},
}};

// The main screen's keys; a new screen that the main screen opens has its line here.
constexpr std::array<KeyLine, 8> mainScreenLines{{
    {"F1", "the statistics: eleven totals of the messages"},
    {"F2", "the \"To\" survey: every \"To\" text of the active bulletins"},
    {"F3", "the browser: the messages one at a time"},
    {"F4", "the message list: a message a row, in any order, narrowed, live"},
    {"F5", "the traffic: messages a day and a month, the busiest senders,"},
    {"", "distributions and recipients"},
    {"?", "these keys"},
    {"ESC", "end the program"},
}};

struct KeyPanel {
    std::string_view heading;
    // A view, not a copy: the table has to outlive the panel, as the constexpr arrays at namespace
    // scope do.
    std::span<const KeyLine> lines;
    std::string_view returnPrompt;
};
constexpr int headingRow = 5;
constexpr int firstKeyRow = 7;
constexpr int keyColumn = 3;
constexpr int meaningColumn = 14;

void drawKeyLine(TextScreen& screen, int row, const KeyLine& line) {
    setColours(screen, ColourRole::panelLabel);
    moveCursor(screen, row, keyColumn);
    putText(screen, line.keys, Ending::stay);
    setColours(screen, ColourRole::panelValue);
    moveCursor(screen, row, meaningColumn);
    putText(screen, line.meaning, Ending::stay);
}

}  // namespace

void showKeyPanel(Display& display, const KeyPanel& panel) {
    TextScreen& screen = display.screen;
    clearWindow(screen);
    statusLine(display, panel.returnPrompt);
    setColours(screen, ColourRole::panelPosition);
    moveCursor(screen, headingRow, keyColumn);
    putText(screen, panel.heading, Ending::stay);
    int row = firstKeyRow;
    // The browser's twelve lines take rows 7 to 18 and the main screen's eight take rows 7 to 14.
    for (const KeyLine& line : panel.lines) drawKeyLine(screen, row++, line);
    setColours(screen, ColourRole::normalText);
    waitKey(display);
}

void showKeyHelp(Display& display) {
    showKeyPanel(display, {"Keys of the browser", keyLines, "Hit a key to go back to the message"});
}

void showMainScreenKeys(Display& display) {
    showKeyPanel(display, {"Keys of the main screen", mainScreenLines,
                           "Hit a key to go back to the main screen"});
}

}  // namespace vesk
