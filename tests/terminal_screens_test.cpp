// Every screen on a real terminal (tmux), visited on one tour: on 24 rows, after outside output and
// Ctrl-L, and with keys held with Alt, Ctrl or Shift, each screen is what an undisturbed run on
// 80 x 25 shows.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_harness.hpp"
#include "sample_records.hpp"
#include "screen_tour.hpp"
#include "terminal_run.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

constexpr std::string_view prompt = continuePrompt;

// Realistic messages and bulletins to more different texts than a survey page holds.
void writeTourDirectory() {
    std::vector<MessageRecord> messages = samples::realisticMessages(120);
    for (int i = 0; i < 60; ++i) {
        messages.push_back(samples::message('B', '$', "T" + std::to_string(100 + i)));
    }
    samples::writeDirectory(directoryFileName, messages);
}

using Rows = std::vector<std::string>;

// What the program was sent has been read, and the program has had the time to answer it.
void awaitAnswer(const TmuxSession& session) {
    ASSERT_TRUE(waitForInputTaken(session));
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
}

// Walks the tour; at each stop `atStop` may disturb the screen. Gives the screen at each stop, as
// it was on arrival.
template <typename AtStop>
std::vector<Rows> walkTour(ProgramRun& run, AtStop atStop) {
    std::vector<Rows> screens;
    for (const Stop& stop : tour()) {
        SCOPED_TRACE(stop.name);
        if (!stop.keys.empty()) sendKeys(run.tmux, stop.keys);
        screens.push_back(settledScreen(run.tmux, stop.shows));
        atStop(screens.back());
    }
    return screens;
}

std::vector<Rows> undisturbedTour() {
    ProgramRun run;
    writeTourDirectory();
    startProgram(run);
    return walkTour(run, [](const Rows&) {});
}

struct TerminalScreens : ::testing::Test {
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(TerminalScreens, TwentyFourRowsShowEveryScreenLessItsBlankRow24) {
    const std::vector<Rows> tall = undisturbedTour();
    ProgramRun run;
    writeTourDirectory();
    startProgram(run, {}, WindowSize{80, 24});
    const std::vector<Rows> short_ = walkTour(run, [](const Rows&) {});
    ASSERT_EQ(short_.size(), tall.size());
    for (std::size_t i = 0; i < tall.size(); ++i) {
        SCOPED_TRACE(tour()[i].name);
        ASSERT_EQ(tall[i].size(), 25u);
        Rows expected = tall[i];
        expected.erase(expected.begin() + 23);
        EXPECT_EQ(short_[i], expected);
    }
}

TEST_F(TerminalScreens, CtrlLWipesWhatOthersWroteOnEveryScreen) {
    const std::vector<Rows> expected = undisturbedTour();
    ProgramRun run;
    writeTourDirectory();
    startProgram(run);
    const std::string terminal = paneTerminal(run.tmux);
    const std::vector<Rows> seen = walkTour(run, [&](const Rows& screen) {
        {
            std::ofstream other(terminal);
            other << "\r\n\x1b[1mBroadcast message from root@bbs (pts/1):\x1b[0m\r\n\r\n"
                  << "The system is going down for maintenance\r\n\r\n";
        }
        ASSERT_TRUE(pollUntil(tmuxPatience, [&] {
            return capturePane(run.tmux, Capture::withColours) != screen;
        })) << "the message did not show";
        sendKeys(run.tmux, {"C-l"});
        EXPECT_TRUE(pollUntil(tmuxPatience, [&] {
            return capturePane(run.tmux, Capture::withColours) == screen;
        })) << "Ctrl-L did not bring the screen back";
    });
    // Each next key draws its screen whole over the repainted one, and Ctrl-L was no key of its.
    EXPECT_EQ(seen, expected);
    sendKeys(run.tmux, {"Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

TEST_F(TerminalScreens, KeysHeldWithAltCtrlOrShiftAreDroppedOnEveryScreen) {
    // Each would act as a key on some screen if it were read as the plain key: ESC ends the main
    // screen and the panel and leaves a survey page or the browser, an arrow moves the browser and
    // counts as any key at a prompt, Shift-F3 would start the browser.
    const std::vector<std::string_view> held{
        "\x1bx",         // Alt-x
        "\x1b\r",        // Alt-Enter
        "\x1b[1;5C",     // Ctrl-Right, xterm
        "\x1b[1;3C",     // Alt-Right, xterm
        "\x1b\x1b[C",    // Alt-Right, rxvt
        "\x1bOc",        // Ctrl-Right, rxvt
        "\x1b[7$",       // Shift-Home, rxvt
        "\x1b[1;2R",     // Shift-F3
        "\x1b[1;5P",     // Ctrl-F1
        "\x1b\x1b[13~",  // Alt-F3, rxvt
    };
    const std::vector<Rows> expected = undisturbedTour();
    ProgramRun run;
    writeTourDirectory();
    startProgram(run);
    const std::vector<Rows> seen = walkTour(run, [&](const Rows& screen) {
        for (std::string_view bytes : held) sendBytes(run.tmux, bytes);
        awaitAnswer(run.tmux);
        EXPECT_EQ(capturePane(run.tmux, Capture::withColours), screen);
    });
    EXPECT_EQ(seen, expected);
    sendKeys(run.tmux, {"Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
    expectTerminalRestored(run);
}

}  // namespace
}  // namespace vesk::testing
