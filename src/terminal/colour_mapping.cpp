#include "terminal/colour_mapping.hpp"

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

// Pairs are numbered by background, then foreground. Pair 0 cannot be set by init_pair, and with
// only 64 pairs (TERM=screen) every other pair is needed, so normal text, light grey on black,
// takes pair 0 and gives its own number to black on black.
int pairNumber(int foreground, int background, ColourMode mode) {
    const int perBackground = foregroundsPerBackground(mode);
    const int slot = background * perBackground + foreground % perBackground;
    const int normalSlot = black * perBackground + lightGrey;
    if (slot == normalSlot) return 0;
    if (slot == 0) return normalSlot;
    return slot;
}

int combinations(ColourMode mode) {
    return baseColours * foregroundsPerBackground(mode);
}

// Every combination has a pair of its own after pair 0.
int defaultBlackPairNumber(int foreground, int background, ColourMode mode) {
    const int perBackground = foregroundsPerBackground(mode);
    return 1 + background * perBackground + foreground % perBackground;
}

int defaultBlackTerminalColour(int background) {
    return background == black ? terminalDefaultColour : terminalColourOf(background);
}

}  // namespace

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

bool defaultBlackFits(ColourMode mode, int colourPairs) {
    return mode != ColourMode::none && colourPairs > combinations(mode);
}

std::vector<PairSetting> defaultBlackPairSettings(ColourMode mode) {
    if (mode == ColourMode::none) return {};
    const int perBackground = foregroundsPerBackground(mode);
    std::vector<PairSetting> settings;
    for (int slot = 0; slot < combinations(mode); ++slot) {
        const int foreground = slot % perBackground;
        const int background = slot / perBackground;
        settings.push_back(
            {defaultBlackPairNumber(foreground, background, mode),
             {terminalColourOf(foreground), defaultBlackTerminalColour(background)}});
    }
    return settings;
}

CellStyle defaultBlackCellStyle(int foreground, int background, bool blank, ColourMode mode) {
    if (mode == ColourMode::none) return cellStyle(foreground, background, mode);
    if (blank && background == black) return {0, false, false};
    const bool bold = mode == ColourMode::boldBright && foreground >= baseColours;
    return {defaultBlackPairNumber(foreground, background, mode), bold, false};
}

}  // namespace vesk
