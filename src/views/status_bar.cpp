#include "views/status_bar.hpp"

#include <cmath>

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

void showProgress(Display& display, float counter) {
    TextScreen& screen = display.screen;
    const float half = counter / 2;
    const bool even = half - std::floor(half) == 0;
    setColours(screen, even ? ColourRole::progressEven : ColourRole::progressOdd);
    moveCursor(screen, statusRow, markColumn);
    const char mark[] = {even ? lowerHalf : upperHalf, even ? upperHalf : lowerHalf};
    putText(screen, std::string_view{mark, sizeof mark}, Ending::stay);
    setColours(screen, ColourRole::normalText);
    present(display);
}

void showNotice(Display& display, std::string_view text) {
    TextScreen& screen = display.screen;
    statusLine(display, "");
    moveCursor(screen, statusRow, 1);
    setColours(screen, ColourRole::notice);
    putText(screen, text, Ending::stay);
    setColours(screen, ColourRole::normalText);
    present(display);
}

}  // namespace vesk
