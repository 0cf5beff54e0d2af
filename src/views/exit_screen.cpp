/*
 * Draws three credit lines on the cleared screen, holds them for a second, then pushes them up
 * with blank lines. The drawing calls change only the screen model, so a flush must follow before
 * the terminal shows the result. ESC in either phase leads straight to the final clear.
 */
#include "views/exit_screen.hpp"

#include <chrono>
#include <string>
#include <string_view>

#include "model/colour_roles.hpp"
#include "views/main_screen.hpp"

namespace vesk {

namespace {

constexpr std::string_view authorCall = "N0CALL";
constexpr std::string_view authorName = "Sam Operator";
constexpr std::string_view thanksLine = "With thanks to N1XYZ @ N1BBS for his tools";

static_assert(thanksLine.size() == 42);
// The columns below are fixed, so a text of another length would sit off its place: 6 for "73 de
// ", 6 for the call, 1 blank and 12 for the name make 25.
static_assert(6 + authorCall.size() + 1 + authorName.size() == 25);

struct CreditLine {
    int row;
    int column;
};
constexpr CreditLine thanksPlace{17, 19};
constexpr CreditLine greetingPlace{19, 27};
constexpr CreditLine addressPlace{21, 25};

constexpr std::chrono::milliseconds creditsPause{1000};
constexpr std::chrono::milliseconds scrollStep{30};
// At 30 ms a step, the full scroll pauses for 810 ms in all.
constexpr int scrollLines = 27;

void drawCredits(TextScreen& screen) {
    moveCursor(screen, thanksPlace.row, thanksPlace.column);
    putText(screen, thanksLine, Ending::newLine);
    moveCursor(screen, greetingPlace.row, greetingPlace.column);
    putText(screen, "73 de " + std::string{authorCall} + " ", Ending::stay);
    putText(screen, authorName, Ending::newLine);
    moveCursor(screen, addressPlace.row, addressPlace.column);
    putText(screen, authorAddress, Ending::newLine);
}

void scrollCredits(Display& display) {
    for (int line = 1; line <= scrollLines; ++line) {
        display.console.pause(scrollStep);
        putText(display.screen, "", Ending::newLine);
        display.console.flush(display.screen);
        if (isEscapeKey(display.console.pollKey())) return;
    }
}

// ESC ends the credits' pause at once; any other key is dropped and the pause goes on.
bool escapeDuringPause(Display& display) {
    std::chrono::milliseconds timeLeft = creditsPause;
    // The loop never changes timeLeft itself; without ESC it ends only through waitKeyWithin
    // lowering it.
    while (timeLeft > std::chrono::milliseconds::zero()) {
        if (isEscapeKey(display.console.waitKeyWithin(timeLeft))) return true;
    }
    return false;
}

}  // namespace

void showExitScreen(Display& display) {
    // Comes before the clear, which would otherwise blank only the window an earlier view had set.
    resetTextWindow(display.screen);
    clearWindow(display.screen);
    setColours(display.screen, ColourRole::normalText);
    drawCredits(display.screen);
    display.console.flush(display.screen);
    if (!escapeDuringPause(display)) scrollCredits(display);
    clearWindow(display.screen);
    display.console.flush(display.screen);
}

}  // namespace vesk
