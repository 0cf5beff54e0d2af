/*
 * Checks how a foreground and background from the PC palette turn into colour pairs and attributes
 * on terminals of differing ability. Terminal descriptions are plain values, so no real terminal
 * is needed: the tests resolve a returned style to the colours and attributes a user would see,
 * then compare those looks. Two routes are covered: a fixed list of pairs worked out in advance
 * for a mode, and a book that hands out pairs as cells first need them. The first route serves as
 * the reference for the second. A book changes with each new combination drawn, so results on that
 * route depend on the order of the cells.
 */
#include "terminal/colour_mapping.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/colour_roles.hpp"
#include "model/text_screen.hpp"

namespace vesk {
namespace {

// What a terminal says it can do, as terminfo gives it for a few common types.
struct TerminalKind {
    const char* name;
    // Decides on its own: with this false the expected mode is none, even beside 256 colours and
    // 65536 pairs.
    bool hasColours;
    int colours;
    // Counts pair 0 too, which holds the terminal's default colours, so the pairs that can be set
    // up run from 1 to one less than this. With 64 the last is 63.
    int colourPairs;
};

constexpr TerminalKind vt100{"vt100", false, 0, 0};
constexpr TerminalKind screen{"screen", true, 8, 64};
constexpr TerminalKind linuxConsole{"linux", true, 8, 64};
constexpr TerminalKind xterm16{"xterm-16color", true, 16, 256};
constexpr TerminalKind xterm256{"xterm-256color", true, 256, 65536};

// Both counts matter. Eight foregrounds on eight backgrounds make 64 combinations, so 8 colours
// with 32 pairs fall back to none, while 64 pairs are enough for bold as bright. Sixteen colours
// with 64 pairs also stay with bold, since sixteen foregrounds on eight backgrounds would make 128
// combinations.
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
    // Both colours are terminal numbers, not palette numbers: blue text is 4 here though it stands
    // at 1 in the palette.
    int foreground;
    int background;
    bool bold;
    bool reverse;
    bool operator==(const Look&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a failed comparison as, say, "7 on
// 4 bold" instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Look& look) {
    return out << look.foreground << " on " << look.background << (look.bold ? " bold" : "")
               << (look.reverse ? " reverse" : "");
}

ColourMode modeOf(const TerminalKind& terminal) {
    return colourModeFor(terminal.hasColours, terminal.colours, terminal.colourPairs);
}

// Works back from a style to what is seen. The style gives only a pair number and attributes, so
// the colours come from the settings for the same mode. Bright white on blue on the eight-colour
// terminal, for example, must lead to a pair set to 7 on 4, with bold from the style.
Look lookOf(int foreground, int background, const TerminalKind& terminal) {
    const ColourMode mode = modeOf(terminal);
    const CellStyle style = cellStyle(foreground, background, mode);
    TerminalColours colours = defaultPairColours;
    // Pair 0 is not looked up because it is not among the settings; it keeps the default colours
    // assigned above. On a terminal without colours this is the expected path, as the settings are
    // then empty.
    if (style.pair != 0) {
        const std::vector<PairSetting> settings = pairSettings(mode);
        const auto found = std::find_if(settings.begin(), settings.end(),
                                        [&](const PairSetting& s) { return s.pair == style.pair; });
        // ADD_FAILURE records the failure but does not stop the test, so a value must still be
        // returned. The empty look reads as 0 on 0 without attributes, which can equal the one
        // expected for black on black; the recorded failure still fails the test.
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
    // The expected looks are written out by hand, so they do not depend on the conversion table
    // that the exhaustive test below uses.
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

// Goes through all 128 combinations of sixteen foregrounds and eight backgrounds. The terminal
// without colours is left out because its looks collapse to the default colours with bold and
// reverse, which this formula does not describe.
TEST(ColourMapping, EveryPairOfColoursFitsAndShowsItsOwnColours) {
    for (const TerminalKind& terminal : {screen, xterm16, xterm256}) {
        const bool sixteen = modeOf(terminal) == ColourMode::sixteen;
        for (int background = black; background <= lightGrey; ++background) {
            for (int foreground = black; foreground <= brightWhite; ++foreground) {
                const int shown = ansiOfPalette[static_cast<std::size_t>(foreground)];
                // With eight colours the bright half folds onto its base and bold makes the
                // difference. Yellow is 14 in the palette and 11 on the terminal: sixteen colours
                // show 11 without bold, eight show 11 % 8 = 3 with bold.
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
        // Starts empty for each terminal, since the same number may be used on different terminals
        // but must not occur twice on one.
        std::set<int> seen;
        for (const PairSetting& setting : pairSettings(modeOf(terminal))) {
            EXPECT_GT(setting.pair, 0) << terminal.name;
            EXPECT_LT(setting.pair, terminal.colourPairs) << terminal.name;
            // Inserting into a set reports false when the number is already there, which is how a
            // repeated pair shows up.
            EXPECT_TRUE(seen.insert(setting.pair).second)
                << "pair " << setting.pair << " twice on " << terminal.name;
        }
    }
    EXPECT_TRUE(pairSettings(ColourMode::none).empty());
}

// With black as the terminal's default background: the same looks, black being that default. Pair
// 0 is the terminal's default colours, which shows black behind any character; a blank shows only
// its background. The other pairs are given as cells first need them: the terminal below is told
// to set up each, and a pair it is told to set up twice would redraw the cells already showing it.
constexpr TerminalKind screen65{"eight colours, 65 pairs", true, 8, 65};

// Keeps apart two cells that look alike to the eye: a blank on black left to the terminal, and one
// drawn in a pair whose background happens to be black.
struct DefaultBlackLook {
    Look look;
    bool terminalsOwnBlank;  // pair 0 without attributes: erased, never sent
};

// The book is the code's record of the pairs it has given out; the map is what the terminal was
// told. They agree only if each new pair the book reports is set up here, so cells should go
// through drawDefaultBlack rather than to the book directly.
struct PairedTerminal {
    TerminalKind kind;
    PairBook book;
    std::map<int, TerminalColours> pairs;  // as set up on the terminal
};

// Leaves the last argument of pairBookFor at its default, which makes black the terminal's own
// background. The test of black as a colour passes false there instead.
PairedTerminal pairedTerminal(const TerminalKind& kind) {
    return {kind, pairBookFor(modeOf(kind), kind.colourPairs), {}};
}

void setUpOnTerminal(PairedTerminal& terminal, const PairSetting& setting) {
    EXPECT_GT(setting.pair, 0) << terminal.kind.name;
    EXPECT_LT(setting.pair, terminal.kind.colourPairs) << terminal.kind.name;
    // emplace keeps the first colours and reports false if the number is taken, so setting up a
    // pair again fails even when the colours are the same.
    EXPECT_TRUE(terminal.pairs.emplace(setting.pair, setting.colours).second)
        << "pair " << setting.pair << " set up twice on " << terminal.kind.name;
}

DefaultBlackLook lookOnTerminal(const PairedTerminal& terminal, const CellStyle& style) {
    if (style.pair == 0) {
        // The foreground of pair 0 is unknown, and -1 is none of the numbers 0 to 15, so a
        // character wrongly drawn in pair 0 cannot match an expected look. A blank passes because
        // only its background is compared.
        return {{-1, black, style.bold, style.reverse}, !style.bold && !style.reverse};
    }
    const auto found = terminal.pairs.find(style.pair);
    if (found == terminal.pairs.end()) {
        ADD_FAILURE() << "pair " << style.pair << " is never set up on " << terminal.kind.name;
        return {};
    }
    // The default background counts as black here, so that the result can be compared with lookOf,
    // which gives black as 0. The foreground is not translated: a default colour there would show
    // up as a difference.
    const int shownBackground =
        found->second.background == terminalDefaultColour ? black : found->second.background;
    return {{found->second.foreground, shownBackground, style.bold, style.reverse}, false};
}

// Empty when the form has no pair left for the cell.
std::optional<DefaultBlackLook> drawDefaultBlack(PairedTerminal& terminal, int foreground,
                                                 int background, bool blank) {
    const std::optional<DefaultBlackStyle> drawn =
        defaultBlackCellStyle(terminal.book, foreground, background, blank);
    if (!drawn) return std::nullopt;
    // Has to come before the look is worked out, because lookOnTerminal finds colours only for
    // pairs already recorded as set up.
    if (drawn->newPair) setUpOnTerminal(terminal, *drawn->newPair);
    return lookOnTerminal(terminal, drawn->style);
}

TEST(ColourMapping, BlackAsTheTerminalsDefaultKeepsEveryLookItHasAPairFor) {
    struct Case {
        TerminalKind terminal;
        // Counts combinations as the terminal shows them, not palette combinations. With eight
        // colours a bright foreground and its base share one pair and so count once.
        std::size_t refused;  // combinations of colours left without a pair
    };
    // Sixty-four combinations of eight colours on 63 settable pairs: one is left out.
    const Case cases[] = {{screen, 1}, {screen65, 0}, {xterm16, 0}, {xterm256, 0}};
    for (const Case& c : cases) {
        PairedTerminal terminal = pairedTerminal(c.terminal);
        // Holds terminal colours so that duplicates merge. On the 64-pair terminal, pairs 1 to 63
        // are used up when light grey on light grey comes as the 64th combination. Bright white on
        // light grey is refused as well, but both are 7 on 7, so the set holds one entry.
        std::set<std::pair<int, int>> refused;
        for (int background = black; background <= lightGrey; ++background) {
            for (int foreground = black; foreground <= brightWhite; ++foreground) {
                SCOPED_TRACE(std::to_string(foreground) + " on " + std::to_string(background) +
                             " on " + c.terminal.name);
                // The reference look comes from the fixed list of pairs, which does not touch the
                // book.
                const Look today = lookOf(foreground, background, c.terminal);
                const std::optional<DefaultBlackLook> text =
                    drawDefaultBlack(terminal, foreground, background, false);
                // Drawn after the text on purpose: on a coloured background the blank should find
                // the pair the text was just given. If the text was refused, the blank must be
                // refused too. That holds because black backgrounds come first in the loop, while
                // pairs are still free, so no refused combination has a background that blanks get
                // without a pair.
                const std::optional<DefaultBlackLook> blank =
                    drawDefaultBlack(terminal, foreground, background, true);
                if (!text) {
                    refused.insert({today.foreground, today.background});
                    EXPECT_FALSE(blank.has_value());
                    continue;
                }
                EXPECT_EQ(text->look, today);
                EXPECT_FALSE(text->terminalsOwnBlank);
                ASSERT_TRUE(blank.has_value());
                // Only the background is compared, since a blank shows no foreground.
                EXPECT_EQ(blank->look.background, today.background);
                EXPECT_EQ(blank->terminalsOwnBlank, background == black);
            }
        }
        EXPECT_EQ(refused.size(), c.refused) << c.terminal.name;
    }
}

// Black as a colour beside a default pair 0 (a terminal that did not say its background is black):
// the same looks, every cell, blank or not, in a pair of its own colours, none of them the
// terminal's default, which may be any colour.
TEST(ColourMapping, BlackAsAColourBesideTheDefaultDrawsNoCellInTheDefaultColours) {
    // The 64-pair terminal is missing from this list because each of its 64 combinations would
    // need a pair and only 63 can be set up, while the test demands that no cell is refused.
    for (const TerminalKind& kind : {screen65, xterm16, xterm256}) {
        PairedTerminal terminal{kind, pairBookFor(modeOf(kind), kind.colourPairs, false), {}};
        for (int background = black; background <= lightGrey; ++background) {
            for (int foreground = black; foreground <= brightWhite; ++foreground) {
                SCOPED_TRACE(std::to_string(foreground) + " on " + std::to_string(background) +
                             " on " + kind.name);
                const Look today = lookOf(foreground, background, kind);
                for (const bool blank : {false, true}) {
                    const std::optional<DefaultBlackLook> drawn =
                        drawDefaultBlack(terminal, foreground, background, blank);
                    ASSERT_TRUE(drawn.has_value());
                    EXPECT_FALSE(drawn->terminalsOwnBlank);
                    EXPECT_EQ(drawn->look.background, today.background);
                    if (!blank) {
                        EXPECT_EQ(drawn->look, today);
                    }
                }
            }
        }
        // Looks at the colours as they were set up. The looks compared above cannot show this
        // fault, because lookOnTerminal reports a default background as black.
        for (const auto& [pair, colours] : terminal.pairs) {
            EXPECT_NE(colours.foreground, terminalDefaultColour) << "pair " << pair;
            EXPECT_NE(colours.background, terminalDefaultColour) << "pair " << pair;
        }
    }
}

// Each cell drawn in turn, and what the form makes of it.
struct Drawn {
    int foreground;
    int background;
    bool blank;
};

// Lines up by index with the cell drawn. When drawn is false the other members are not compared.
struct Given {
    bool drawn;  // false: no pair left for it
    int pair;
    bool bold;
    std::optional<TerminalColours> newPair;  // the colours of a pair set up for this cell
};

// Pins down the exact pair numbers: they start at 1 and rise by one for each new combination, and
// a cell whose combination is known gets its old number and no new pair. The same colours in
// another order would give other numbers, so the order of the cells in a case is part of what it
// checks.
TEST(ColourMapping, BlackAsTheTerminalsDefaultGivesEachCombinationOnePairWhenFirstDrawn) {
    constexpr int none = terminalDefaultColour;
    // Leaves two pairs to set up, 1 and 2. Red on black and green on blue take them, so cyan on
    // black is refused, yet light red on black is still drawn: it is pair 1 with bold.
    constexpr TerminalKind threePairs{"eight colours, three pairs", true, 8, 3};
    struct Case {
        const char* name;
        TerminalKind terminal;
        // Given by hand rather than derived from the terminal, because one with so few pairs would
        // not be put in a colour mode at all.
        ColourMode mode;
        std::vector<Drawn> cells;
        std::vector<Given> expected;
    };
    const std::vector<Case> cases{
        {"a pair the first time, the same pair after; bright is bold on it",
         screen,
         ColourMode::boldBright,
         {{brightWhite, blue, false},
          {brightWhite, blue, false},
          {lightGrey, blue, false},
          {red, black, false},
          {brightWhite, blue, true}},
         {{true, 1, true, TerminalColours{7, 4}},
          {true, 1, true, std::nullopt},
          {true, 1, false, std::nullopt},
          {true, 2, false, TerminalColours{1, none}},
          {true, 1, true, std::nullopt}}},
        {"blanks on black are the terminal's own, blanks on a colour take a pair",
         screen,
         ColourMode::boldBright,
         {{lightGrey, black, true},
          {brightWhite, black, true},
          {lightGrey, black, false},
          {yellow, blue, true}},
         {{true, 0, false, std::nullopt},
          {true, 0, false, std::nullopt},
          {true, 1, false, TerminalColours{7, none}},
          {true, 2, true, TerminalColours{3, 4}}}},
        {"sixteen colours: a bright foreground is a pair of its own",
         xterm256,
         ColourMode::sixteen,
         {{lightGreen, black, false}, {green, black, false}, {lightGreen, black, false}},
         {{true, 1, false, TerminalColours{10, none}},
          {true, 2, false, TerminalColours{2, none}},
          {true, 1, false, std::nullopt}}},
        {"no pair left: that cell is refused, the others still drawn",
         threePairs,
         ColourMode::boldBright,
         {{red, black, false},
          {green, blue, false},
          {cyan, black, false},
          {lightRed, black, false},
          {lightGrey, black, true},
          {cyan, blue, true}},
         {{true, 1, false, TerminalColours{1, none}},
          {true, 2, false, TerminalColours{2, 4}},
          {false, 0, false, std::nullopt},
          {true, 1, true, std::nullopt},
          {true, 0, false, std::nullopt},
          {false, 0, false, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh book for each case, shared by all its cells, so that later cells see the pairs
        // given to earlier ones.
        PairBook book = pairBookFor(c.mode, c.terminal.colourPairs);
        // Stops the test before the loop, which uses one index for both lists.
        ASSERT_EQ(c.cells.size(), c.expected.size());
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const Drawn& cell = c.cells[i];
            const Given& expected = c.expected[i];
            SCOPED_TRACE("cell " + std::to_string(i + 1));
            const std::optional<DefaultBlackStyle> drawn =
                defaultBlackCellStyle(book, cell.foreground, cell.background, cell.blank);
            ASSERT_EQ(drawn.has_value(), expected.drawn);
            if (!drawn) continue;
            EXPECT_EQ(drawn->style, (CellStyle{expected.pair, expected.bold, false}));
            // Checks both ways: a missing new pair would leave colours unset, and an unexpected
            // one would set a pair up again. It must hold before either optional is read below.
            ASSERT_EQ(drawn->newPair.has_value(), expected.newPair.has_value());
            if (!drawn->newPair) continue;
            EXPECT_EQ(drawn->newPair->pair, expected.pair);
            EXPECT_EQ(drawn->newPair->colours, *expected.newPair);
        }
    }
}

// What the screens draw in: every role's colours, as text and as blanks. They must fit the 63
// pairs that TERM=screen can set up, with room to spare, or the form would give way on it.
TEST(ColourMapping, BlackAsTheTerminalsDefaultFitsEveryScreensColoursOnSixtyFourPairs) {
    // One terminal for all the roles, so the pairs add up as if every role had been drawn on it in
    // a single run.
    PairedTerminal terminal = pairedTerminal(screen);
    for (const RoleColours& role : roleTable) {
        for (const bool blank : {false, true}) {
            const std::optional<DefaultBlackLook> look =
                drawDefaultBlack(terminal, role.foreground, role.background, blank);
            ASSERT_TRUE(look.has_value()) << "role " << static_cast<int>(role.role);
            EXPECT_EQ(look->look.background,
                      lookOf(role.foreground, role.background, screen).background);
        }
    }
    // Allows at most a quarter of the terminal's pairs: 16 of 64 pass, as 16 * 4 = 64, and a
    // seventeenth fails. Roles that share a combination of colours cost one pair between them, so
    // a new role matters here only if it brings a new combination.
    EXPECT_LE(terminal.book.given * 4, screen.colourPairs)
        << "the screens' colours take most of the pairs of TERM=screen";
}

}  // namespace
}  // namespace vesk
