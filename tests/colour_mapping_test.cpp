#include "terminal/colour_mapping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "model/text_screen.hpp"

namespace vesk {
namespace {

// What a terminal says it can do, as terminfo gives it for a few common types.
struct TerminalKind {
    const char* name;
    bool hasColours;
    int colours;
    int colourPairs;
};

constexpr TerminalKind vt100{"vt100", false, 0, 0};
constexpr TerminalKind screen{"screen", true, 8, 64};
constexpr TerminalKind linuxConsole{"linux", true, 8, 64};
constexpr TerminalKind xterm16{"xterm-16color", true, 16, 256};
constexpr TerminalKind xterm256{"xterm-256color", true, 256, 65536};

TEST(ColourMapping, ModeFollowsWhatTheTerminalCanDo) {
    struct Case {
        TerminalKind terminal;
        ColourMode expected;
    };
    const std::vector<Case> cases{
        {vt100, ColourMode::none},
        {{"colours but too few pairs", true, 8, 32}, ColourMode::none},
        {{"colours without a palette", true, 2, 64}, ColourMode::none},
        {screen, ColourMode::boldBright},
        {linuxConsole, ColourMode::boldBright},
        {{"sixteen colours, 64 pairs", true, 16, 64}, ColourMode::boldBright},
        {xterm16, ColourMode::sixteen},
        {xterm256, ColourMode::sixteen},
        {{"xterm-256color, short pairs", true, 256, 32767}, ColourMode::sixteen},
        {{"claims colours it cannot show", false, 256, 65536}, ColourMode::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colourModeFor(c.terminal.hasColours, c.terminal.colours, c.terminal.colourPairs),
                  c.expected)
            << c.terminal.name;
    }
}

// What a cell finally looks like on the terminal: the colours of its pair and its attributes.
struct Look {
    int foreground;
    int background;
    bool bold;
    bool reverse;
    bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << look.foreground << " on " << look.background << (look.bold ? " bold" : "")
               << (look.reverse ? " reverse" : "");
}

ColourMode modeOf(const TerminalKind& terminal) {
    return colourModeFor(terminal.hasColours, terminal.colours, terminal.colourPairs);
}

Look lookOf(int foreground, int background, const TerminalKind& terminal) {
    const ColourMode mode = modeOf(terminal);
    const CellStyle style = cellStyle(foreground, background, mode);
    TerminalColours colours = defaultPairColours;
    if (style.pair != 0) {
        const std::vector<PairSetting> settings = pairSettings(mode);
        const auto found = std::find_if(settings.begin(), settings.end(),
                                        [&](const PairSetting& s) { return s.pair == style.pair; });
        if (found == settings.end()) {
            ADD_FAILURE() << "pair " << style.pair << " is never set up on " << terminal.name;
            return {};
        }
        colours = found->colours;
    }
    return {colours.foreground, colours.background, style.bold, style.reverse};
}

// The ANSI numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, and
// 8 to 15 their bright forms.
TEST(ColourMapping, EachColourLooksAsOnThePc) {
    struct Case {
        TerminalKind terminal;
        int foreground;
        int background;
        Look expected;
    };
    const std::vector<Case> cases{
        // Eight colours: a bright foreground is bold on its base colour.
        {screen, brightWhite, blue, {7, 4, true, false}},
        {screen, lightGreen, black, {2, 0, true, false}},
        {screen, yellow, black, {3, 0, true, false}},
        {screen, lightMagenta, black, {5, 0, true, false}},
        {screen, brown, black, {3, 0, false, false}},
        {screen, red, blue, {1, 4, false, false}},
        {screen, lightGrey, black, {7, 0, false, false}},
        {screen, black, black, {0, 0, false, false}},
        {screen, darkGrey, cyan, {0, 6, true, false}},
        {linuxConsole, lightBlue, black, {4, 0, true, false}},
        // Sixteen colours or more: the bright colours directly, never bold.
        {xterm16, brightWhite, blue, {15, 4, false, false}},
        {xterm16, lightGreen, black, {10, 0, false, false}},
        {xterm16, brown, black, {3, 0, false, false}},
        {xterm16, yellow, black, {11, 0, false, false}},
        {xterm256, brightWhite, blue, {15, 4, false, false}},
        {xterm256, lightGreen, black, {10, 0, false, false}},
        {xterm256, yellow, black, {11, 0, false, false}},
        {xterm256, brown, black, {3, 0, false, false}},
        {xterm256, darkGrey, black, {8, 0, false, false}},
        {xterm256, lightBlue, black, {12, 0, false, false}},
        {xterm256, lightCyan, magenta, {14, 5, false, false}},
        {xterm256, lightRed, brown, {9, 3, false, false}},
        {xterm256, red, blue, {1, 4, false, false}},
        {xterm256, lightGrey, black, {7, 0, false, false}},
        {xterm256, black, black, {0, 0, false, false}},
        {xterm256, blue, lightGrey, {4, 7, false, false}},
        // No colours: the default colours, bold for bright, reverse for a background.
        {vt100, brightWhite, blue, {7, 0, true, true}},
        {vt100, yellow, black, {7, 0, true, false}},
        {vt100, red, black, {7, 0, false, false}},
        {vt100, lightGrey, black, {7, 0, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookOf(c.foreground, c.background, c.terminal), c.expected)
            << c.foreground << " on " << c.background << " on " << c.terminal.name;
    }
}

// The palette's colours in the terminal's numbers, in the palette's order.
constexpr std::array<int, 16> ansiOfPalette{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(ColourMapping, EveryPairOfColoursFitsAndShowsItsOwnColours) {
    for (const TerminalKind& terminal : {screen, xterm16, xterm256}) {
        const bool sixteen = modeOf(terminal) == ColourMode::sixteen;
        for (int background = black; background <= lightGrey; ++background) {
            for (int foreground = black; foreground <= brightWhite; ++foreground) {
                const int shown = ansiOfPalette[static_cast<std::size_t>(foreground)];
                const Look expected{sixteen ? shown : shown % 8,
                                    ansiOfPalette[static_cast<std::size_t>(background)],
                                    !sixteen && foreground >= darkGrey, false};
                EXPECT_EQ(lookOf(foreground, background, terminal), expected)
                    << foreground << " on " << background << " on " << terminal.name;
            }
        }
    }
}

TEST(ColourMapping, PairsAreDistinctAndWithinTheTerminalsCount) {
    for (const TerminalKind& terminal : {screen, xterm16, xterm256}) {
        std::set<int> seen;
        for (const PairSetting& setting : pairSettings(modeOf(terminal))) {
            EXPECT_GT(setting.pair, 0) << terminal.name;
            EXPECT_LT(setting.pair, terminal.colourPairs) << terminal.name;
            EXPECT_TRUE(seen.insert(setting.pair).second)
                << "pair " << setting.pair << " twice on " << terminal.name;
        }
    }
    EXPECT_TRUE(pairSettings(ColourMode::none).empty());
}

// With black as the terminal's default background: the same looks, black being that default. Pair
// 0 is the terminal's default colours, which shows black behind any character; a blank shows only
// its background.
constexpr TerminalKind screen65{"eight colours, 65 pairs", true, 8, 65};

struct DefaultBlackLook {
    Look look;
    bool terminalsOwnBlank;  // pair 0 without attributes: erased, never sent
};

DefaultBlackLook defaultBlackLookOf(int foreground, int background, bool blank,
                                    const TerminalKind& terminal) {
    const ColourMode mode = modeOf(terminal);
    const CellStyle style = defaultBlackCellStyle(foreground, background, blank, mode);
    if (style.pair == 0) {
        return {{-1, black, style.bold, style.reverse}, !style.bold && !style.reverse};
    }
    const std::vector<PairSetting> settings = defaultBlackPairSettings(mode);
    const auto found = std::find_if(settings.begin(), settings.end(),
                                    [&](const PairSetting& s) { return s.pair == style.pair; });
    if (found == settings.end()) {
        ADD_FAILURE() << "pair " << style.pair << " is never set up on " << terminal.name;
        return {};
    }
    const int shownBackground =
        found->colours.background == terminalDefaultColour ? black : found->colours.background;
    return {{found->colours.foreground, shownBackground, style.bold, style.reverse}, false};
}

TEST(ColourMapping, BlackAsTheTerminalsDefaultKeepsEveryLook) {
    for (const TerminalKind& terminal : {screen65, xterm16, xterm256}) {
        for (int background = black; background <= lightGrey; ++background) {
            for (int foreground = black; foreground <= brightWhite; ++foreground) {
                SCOPED_TRACE(std::to_string(foreground) + " on " + std::to_string(background) +
                             " on " + terminal.name);
                const Look today = lookOf(foreground, background, terminal);
                const DefaultBlackLook text =
                    defaultBlackLookOf(foreground, background, false, terminal);
                EXPECT_EQ(text.look, today);
                EXPECT_FALSE(text.terminalsOwnBlank);
                const DefaultBlackLook blank =
                    defaultBlackLookOf(foreground, background, true, terminal);
                EXPECT_EQ(blank.look.background, today.background);
                EXPECT_EQ(blank.terminalsOwnBlank, background == black);
            }
        }
    }
}

TEST(ColourMapping, BlackAsTheTerminalsDefaultNeedsAPairMoreThanEveryCombination) {
    struct Case {
        TerminalKind terminal;
        bool fits;
    };
    const Case cases[] = {{vt100, false},   {screen, false},
                          {screen65, true}, {xterm16, true},
                          {xterm256, true}, {{"16 colours, 128 pairs", true, 16, 128}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(defaultBlackFits(modeOf(c.terminal), c.terminal.colourPairs), c.fits)
            << c.terminal.name;
        if (!c.fits) continue;
        std::set<int> seen;
        for (const PairSetting& setting : defaultBlackPairSettings(modeOf(c.terminal))) {
            EXPECT_GT(setting.pair, 0) << c.terminal.name;
            EXPECT_LT(setting.pair, c.terminal.colourPairs) << c.terminal.name;
            EXPECT_TRUE(seen.insert(setting.pair).second)
                << "pair " << setting.pair << " twice on " << c.terminal.name;
        }
    }
}

}  // namespace
}  // namespace vesk
