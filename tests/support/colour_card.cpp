// vesk-colour-card: the console on the real terminal, showing three cards one after the other, a
// key between them. The first and the last use a few colours, as the program's screens do; the
// middle one every foreground on every background, more combinations than some terminals have
// pairs for. The tests read back each card to see that every cell keeps its look.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/text_screen.hpp"
#include "terminal/open_terminal.hpp"

namespace {

using namespace vesk;

constexpr int paletteColours = 16;
constexpr int backgrounds = 8;

void putAt(TextScreen& screen, int row, int column, std::string_view text, int foreground,
           int background) {
    for (const char character : text) {
        cellAt(screen, row, column++) = {static_cast<std::uint8_t>(character),
                                         static_cast<std::uint8_t>(foreground),
                                         static_cast<std::uint8_t>(background)};
    }
}

// A bar of white on blue above normal text, and blanks on blue below.
TextScreen fewColours(std::string_view name) {
    TextScreen screen{};
    putAt(screen, 1, 1, std::string(screenColumns, ' '), brightWhite, blue);
    putAt(screen, 1, 3, name, brightWhite, blue);
    putAt(screen, 3, 3, "Normal text on black", lightGrey, black);
    putAt(screen, 25, 1, std::string(screenColumns, ' '), brightWhite, blue);
    return screen;
}

// One row a background; on it each foreground as a letter and a blank.
TextScreen everyColour() {
    TextScreen screen = fewColours("every colour");
    for (int background = 0; background < backgrounds; ++background) {
        for (int foreground = 0; foreground < paletteColours; ++foreground) {
            const char letter = static_cast<char>('A' + foreground);
            putAt(screen, 5 + background, 1 + 2 * foreground, {&letter, 1}, foreground, background);
            putAt(screen, 5 + background, 2 + 2 * foreground, " ", foreground, background);
        }
    }
    return screen;
}

}  // namespace

int main() {
    const std::unique_ptr<Console> console = openTerminal();
    if (console == nullptr) return 1;
    for (const TextScreen& card : {fewColours("few colours"), everyColour(), fewColours("again")}) {
        console->flush(card);
        console->waitKey();
    }
    return 0;
}
