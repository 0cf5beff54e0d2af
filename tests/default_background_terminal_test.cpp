// A terminal that says its default background is black (tmux with a black window style answers so)
// gets PC black as that default: every screen must look exactly as it does in the form that draws
// black as a colour, and the blanks on black are erased rather than sent. So must a card of more
// colours than the terminal has pairs for, and what comes after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "captured_colours.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "screen_tour.hpp"
#include "terminal_run.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prompt = continuePrompt;
constexpr int blackColour = 0;
constexpr int lightGreyColour = 7;
constexpr std::size_t columns = 80;

// What the operator sees in a cell. The pane's default colours are those the program takes them
// for, light grey on black; a blank shows no foreground.
CapturedCell seen(CapturedCell cell) {
    if (cell.background == defaultColour) cell.background = blackColour;
    if (cell.foreground == defaultColour) cell.foreground = lightGreyColour;
    if (cell.character == " ") {
        cell.foreground = lightGreyColour;
        cell.bold = false;
    }
    return cell;
}

std::string described(const CapturedCell& cell) {
    return cell.character + " " + std::to_string(cell.foreground) + (cell.bold ? " bold" : "") +
           " on " + std::to_string(cell.background);
}

// The colours a row starts in: capture-pane writes a change of colours only where one occurs, so
// a row goes on in the colours where the row before it ended.
std::string coloursOf(const CapturedCell& cell) {
    std::string sgr = "\x1b[0";
    if (cell.bold) sgr += ";1";
    if (cell.foreground != defaultColour) sgr += ";38;5;" + std::to_string(cell.foreground);
    if (cell.background != defaultColour) sgr += ";48;5;" + std::to_string(cell.background);
    return sgr + "m";
}

// Each row's cells, in the colours the rows before it left.
std::vector<std::vector<CapturedCell>> capturedScreen(const std::vector<std::string>& rows) {
    std::vector<std::vector<CapturedCell>> screen;
    std::string start;
    for (const std::string& row : rows) {
        screen.push_back(capturedCells(start + row));
        start = coloursOf(capturedCells(start + row + "#").back());
    }
    return screen;
}

// Erased blanks may be missing from a capture: each row is made whole with blanks on black.
std::vector<std::vector<std::string>> seenScreen(const std::vector<std::string>& capturedRows) {
    std::vector<std::vector<std::string>> screen;
    for (std::vector<CapturedCell> cells : capturedScreen(capturedRows)) {
        cells.resize(std::max(cells.size(), columns), CapturedCell{" "});
        std::vector<std::string> looks;
        for (const CapturedCell& cell : cells) looks.push_back(described(seen(cell)));
        screen.push_back(looks);
    }
    return screen;
}

using Screen = std::vector<std::vector<std::string>>;

struct Tour {
    std::vector<Screen> screens;
    std::uintmax_t repaintBytes = 0;  // what Ctrl-L on the main screen sends
};

std::uintmax_t repaintBytes(const ProgramRun& run) {
    const fs::path recording = run.directory.path() / "output";
    recordOutput(run.tmux, recording);
    const std::uintmax_t before = settledSize(recording);
    sendKeys(run.tmux, {"C-l"});
    const std::uintmax_t after = settledSize(recording);
    stopRecording(run.tmux);
    return after - before;
}

// Each screen alike in both forms, row by row.
void expectSameScreens(const std::vector<Screen>& blackDefault, const std::vector<Screen>& colour,
                       const std::vector<std::string>& names) {
    ASSERT_EQ(blackDefault.size(), colour.size());
    for (std::size_t i = 0; i < colour.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(blackDefault[i].size(), colour[i].size());
        for (std::size_t row = 0; row < colour[i].size(); ++row) {
            EXPECT_EQ(blackDefault[i][row], colour[i][row]) << "row " << row + 1;
        }
    }
}

// Set from the pane itself before the program starts, so that its question is answered.
std::string blackWindowFirst(bool blackWindow) {
    return blackWindow ? "tmux set -w window-style bg=black" : "";
}

Tour takeTour(const std::string& term, bool blackWindow) {
    ProgramRun run;
    std::vector<MessageRecord> messages = samples::realisticMessages(120);
    messages.push_back(samples::message('K', 'X', "ALL"));
    samples::writeDirectory(directoryFileName, messages);
    const std::string command = wrappedProgram({.before = blackWindowFirst(blackWindow)});
    EXPECT_TRUE(startSession(run.tmux, run.directory.path(), command, term));
    EXPECT_TRUE(waitForText(run.tmux, mainMenu));
    Tour taken;
    taken.repaintBytes = repaintBytes(run);
    for (const Stop& stop : tour()) {
        SCOPED_TRACE(stop.name);
        if (!stop.keys.empty()) sendKeys(run.tmux, stop.keys);
        taken.screens.push_back(seenScreen(settledScreen(run.tmux, stop.shows)));
    }
    sendKeys(run.tmux, {"Escape", "Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
    expectTerminalRestored(run);
    return taken;
}

struct DefaultBackgroundTerminal : ::testing::Test {
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(DefaultBackgroundTerminal, EveryScreenLooksAsWithBlackAsAColour) {
    // screen has 64 pairs, one fewer than the combinations of its eight colours beside its
    // default pair: the screens' few combinations take pairs as they are first drawn.
    for (const char* term : {"tmux-256color", "screen"}) {
        SCOPED_TRACE(term);
        const Tour colour = takeTour(term, false);
        const Tour blackDefault = takeTour(term, true);
        std::vector<std::string> names;
        for (const Stop& stop : tour()) names.emplace_back(stop.name);
        expectSameScreens(blackDefault.screens, colour.screens, names);
        EXPECT_LT(blackDefault.repaintBytes * 2, colour.repaintBytes);
    }
}

// The cards of vesk-colour-card, each with a text it shows: a few colours, then every foreground
// on every background, then a few colours again.
const std::vector<std::string> cardNames{"few colours", "every colour", "again"};

struct Cards {
    std::vector<Screen> screens;
    std::vector<std::uintmax_t> repaintBytes;  // what Ctrl-L sends on each
};

Cards showCards(const std::string& term, bool blackWindow) {
    ProgramRun run;
    const std::string before = blackWindowFirst(blackWindow);
    const std::string command =
        (before.empty() ? "" : before + "; ") + shellQuoted(VESK_COLOUR_CARD_BINARY);
    EXPECT_TRUE(startSession(run.tmux, run.directory.path(), command, term));
    Cards cards;
    for (const std::string& name : cardNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(waitForText(run.tmux, name));
        cards.repaintBytes.push_back(repaintBytes(run));
        cards.screens.push_back(seenScreen(settledScreen(run.tmux, name)));
        sendKeys(run.tmux, {"x"});
    }
    EXPECT_EQ(waitForExit(run.tmux), 0);
    return cards;
}

// A card with more combinations of colours than the terminal has pairs beside its default: on
// screen black becomes a colour again, the whole card drawn afresh, and stays one after it.
TEST_F(DefaultBackgroundTerminal, EveryColourLooksAsWithBlackAsAColourWhenPairsRunOut) {
    struct Case {
        const char* term;
        bool runsOut;
    };
    const Case cases[] = {{"tmux-256color", false}, {"screen", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        const Cards colour = showCards(c.term, false);
        const Cards blackDefault = showCards(c.term, true);
        expectSameScreens(blackDefault.screens, colour.screens, cardNames);
        ASSERT_EQ(blackDefault.repaintBytes.size(), cardNames.size());
        EXPECT_LT(blackDefault.repaintBytes[0] * 2, colour.repaintBytes[0]);
        if (c.runsOut) {
            EXPECT_EQ(blackDefault.repaintBytes[2], colour.repaintBytes[2]);
        } else {
            EXPECT_LT(blackDefault.repaintBytes[2] * 2, colour.repaintBytes[2]);
        }
    }
}

// A terminal without background-colour erase whose default background is not black keeps black a
// colour: no cell of the screen may show the terminal's own default, neither the blanks at the end
// of a row nor a row that the terminal scrolled in when the list moved past its page.
TEST_F(DefaultBackgroundTerminal, KeepsBlackOnAWhiteTerminalWhenTheListScrolls) {
    for (const char* term : {"tmux-256color", "screen"}) {
        SCOPED_TRACE(term);
        ProgramRun run;
        samples::writeDirectory(directoryFileName, samples::realisticMessages(60));
        const std::string command = wrappedProgram({.before = "tmux set -w window-style bg=white"});
        ASSERT_TRUE(startSession(run.tmux, run.directory.path(), command, term));
        ASSERT_TRUE(waitForText(run.tmux, mainMenu));
        sendKeys(run.tmux, {"F4"});
        ASSERT_TRUE(waitForText(run.tmux, "1-20 of 60"));
        for (int step = 0; step < 24; ++step) sendKeys(run.tmux, {"Down"});
        const std::vector<std::string> pane = settledScreen(run.tmux, "6-25 of 60");
        const std::vector<std::vector<CapturedCell>> screen = capturedScreen(pane);
        ASSERT_EQ(screen.size(), 25U);
        for (std::size_t row = 0; row < screen.size(); ++row) {
            const std::vector<CapturedCell>& cells = screen[row];
            ASSERT_EQ(cells.size(), columns) << "row " << row + 1 << ": " << pane[row];
            for (std::size_t column = 0; column < columns; ++column) {
                ASSERT_NE(cells[column].background, defaultColour)
                    << "row " << row + 1 << ", column " << column + 1;
            }
        }
        sendKeys(run.tmux, {"Escape"});
        ASSERT_TRUE(waitForText(run.tmux, mainMenu));
        leaveProgram(run.tmux);
        EXPECT_EQ(waitForExit(run.tmux), 0);
    }
}

}  // namespace
}  // namespace vesk::testing
