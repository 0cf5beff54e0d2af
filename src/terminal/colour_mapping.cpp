#include "terminal/colour_mapping.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "model/text_screen.hpp"

namespace vesk {

namespace {

constexpr int baseColours = 8;
constexpr int paletteColours = 16;

// The terminal colour of each base colour of the palette, in the palette's order. The PC's brown
// is the terminal's yellow: a dark yellow on most terminals, as it was on the PC.
constexpr std::array<int, baseColours> baseTerminalColours{
    terminalColour::black,    // black
    terminalColour::blue,     // blue
    terminalColour::green,    // green
    terminalColour::cyan,     // cyan
    terminalColour::red,      // red
    terminalColour::magenta,  // magenta
    terminalColour::yellow,   // brown
    terminalColour::white,    // light grey
};

int foregroundsPerBackground(ColourMode mode) {
    return mode == ColourMode::sixteen ? paletteColours : baseColours;
}

// The combinations are numbered by background, then foreground.
int slotOf(int foreground, int background, ColourMode mode) {
    return background * foregroundsPerBackground(mode) +
           foreground % foregroundsPerBackground(mode);
}

// Each pair is its combination's number. Pair 0 cannot be set by init_pair, and with only 64
// pairs (TERM=screen) every other pair is needed, so normal text, light grey on black, takes pair
// 0 and gives its own number to black on black.
int pairNumber(int foreground, int background, ColourMode mode) {
    const int slot = slotOf(foreground, background, mode);
    const int normalSlot = slotOf(lightGrey, black, mode);
    if (slot == normalSlot) return 0;
    if (slot == 0) return normalSlot;
    return slot;
}

int combinations(ColourMode mode) {
    return baseColours * foregroundsPerBackground(mode);
}

int bookedBackground(const PairBook& book, int background) {
    return background == black && book.blackIsDefault ? terminalDefaultColour
                                                      : terminalColourOf(background);
}

// The colours of a combination's pair: a bright foreground is its base colour where bold shows it.
TerminalColours bookedColours(const PairBook& book, int foreground, int background) {
    return {terminalColourOf(foreground % foregroundsPerBackground(book.mode)),
            bookedBackground(book, background)};
}

}  // namespace

bool coloursDeclined(const char* noColour) {
    return noColour != nullptr && noColour[0] != '\0';
}

ColourMode colourModeFor(bool hasColours, int colours, int colourPairs) {
    if (!hasColours) return ColourMode::none;
    if (colours >= paletteColours && colourPairs >= baseColours * paletteColours) {
        return ColourMode::sixteen;
    }
    if (colours >= baseColours && colourPairs >= baseColours * baseColours) {
        return ColourMode::boldBright;
    }
    return ColourMode::none;
}

int terminalColourOf(int paletteColour) {
    const int base = baseTerminalColours[static_cast<std::size_t>(paletteColour % baseColours)];
    return paletteColour < baseColours ? base : base + baseColours;
}

std::vector<PairSetting> pairSettings(ColourMode mode) {
    if (mode == ColourMode::none) return {};
    const int perBackground = foregroundsPerBackground(mode);
    std::vector<PairSetting> settings;
    for (int slot = 0; slot < baseColours * perBackground; ++slot) {
        const int foreground = slot % perBackground;
        const int background = slot / perBackground;
        const int pair = pairNumber(foreground, background, mode);
        if (pair == 0) continue;
        settings.push_back({pair, {terminalColourOf(foreground), terminalColourOf(background)}});
    }
    return settings;
}

CellStyle cellStyle(int foreground, int background, ColourMode mode) {
    const bool bright = foreground >= baseColours;
    switch (mode) {
        case ColourMode::sixteen:
            return {pairNumber(foreground, background, mode), false, false};
        case ColourMode::boldBright:
            return {pairNumber(foreground, background, mode), bright, false};
        case ColourMode::none:
            break;
    }
    return {0, bright, background != black};
}

PairBook pairBookFor(ColourMode mode, int colourPairs, bool blackIsDefault) {
    PairBook book;
    book.mode = mode;
    book.blackIsDefault = blackIsDefault;
    book.settable = std::max(0, colourPairs - 1);
    if (mode != ColourMode::none) {
        book.pairOfSlot.assign(static_cast<std::size_t>(combinations(mode)), 0);
    }
    return book;
}

std::optional<DefaultBlackStyle> defaultBlackCellStyle(PairBook& book, int foreground,
                                                       int background, bool blank) {
    if (book.mode == ColourMode::none) {
        return DefaultBlackStyle{cellStyle(foreground, background, book.mode), std::nullopt};
    }
    if (blank && background == black && book.blackIsDefault) {
        return DefaultBlackStyle{{0, false, false}, std::nullopt};
    }
    const bool bold = book.mode == ColourMode::boldBright && foreground >= baseColours;
    int& pair =
        book.pairOfSlot[static_cast<std::size_t>(slotOf(foreground, background, book.mode))];
    if (pair != 0) return DefaultBlackStyle{{pair, bold, false}, std::nullopt};
    if (book.given >= book.settable) return std::nullopt;
    pair = ++book.given;
    return DefaultBlackStyle{{pair, bold, false},
                             PairSetting{pair, bookedColours(book, foreground, background)}};
}

}  // namespace vesk
