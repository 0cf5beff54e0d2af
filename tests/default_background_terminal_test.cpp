// A terminal that says its default background is black (tmux with a black window style answers so)
// gets PC black as that default: every screen must look exactly as it does in the form that draws
// black as a colour, and the blanks on black are erased rather than sent.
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

// Erased blanks may be missing from a capture: each row is made whole with blanks on black.
std::vector<std::vector<std::string>> seenScreen(const std::vector<std::string>& capturedRows) {
    std::vector<std::vector<std::string>> screen;
    std::string start;
    for (const std::string& row : capturedRows) {
        std::vector<CapturedCell> cells = capturedCells(start + row);
        start = coloursOf(capturedCells(start + row + "#").back());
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

Tour takeTour(const std::string& term, bool blackWindow) {
    ProgramRun run;
    std::vector<MessageRecord> messages = samples::realisticMessages(120);
    messages.push_back(samples::message('K', 'X', "ALL"));
    samples::writeDirectory(directoryFileName, messages);
    // Set from the pane itself before the program starts, so that its question is answered.
    const std::string before = blackWindow ? "tmux set -w window-style bg=black" : "";
    EXPECT_TRUE(
        startSession(run.tmux, run.directory.path(), wrappedProgram({.before = before}), term));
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
        ASSERT_EQ(blackDefault.screens.size(), colour.screens.size());
        for (std::size_t i = 0; i < colour.screens.size(); ++i) {
            SCOPED_TRACE(tour()[i].name);
            ASSERT_EQ(blackDefault.screens[i].size(), colour.screens[i].size());
            for (std::size_t row = 0; row < colour.screens[i].size(); ++row) {
                EXPECT_EQ(blackDefault.screens[i][row], colour.screens[i][row])
                    << "row " << row + 1;
            }
        }
        EXPECT_LT(blackDefault.repaintBytes * 2, colour.repaintBytes);
    }
}

}  // namespace
}  // namespace vesk::testing
