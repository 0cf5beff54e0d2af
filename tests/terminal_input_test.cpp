// What reaches the real program's terminal besides its own keys (tmux): a command that disturbs
// the screen while it runs, flow control, keys behind the size notice, a quick ESC ESC.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "program_harness.hpp"
#include "sample_records.hpp"
#include "terminal_run.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view prompt = "Hit a key to continue";

struct TerminalInput : ::testing::Test {
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

using Rows = std::vector<std::string>;

// A `sort` found first on PATH that runs `beforehand`, says it has started and waits for the test
// to let it go on to the system's sort.
void writeHeldSort(const fs::path& directory, std::string_view beforehand) {
    fs::create_directory(directory / "bin");
    const fs::path script = directory / "bin" / "sort";
    std::ofstream(script) << "#!/bin/sh\n"
                          << beforehand << "\n"
                          << ": > sort.started\n"
                          << "while [ ! -e sort.go ]; do sleep 0.02; done\n"
                          << "PATH=${PATH#*:}\n"
                          << "exec sort \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all);
}

// The pane has taken its new size, and its screen has been cut or grown to it.
bool paneIs(const TmuxSession& session, int columns, int rows) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    return pollUntil(tmuxPatience, [&] {
        return paneFormat(session, "#{pane_width}x#{pane_height}") == size &&
               std::ssize(capturePane(session)) == rows;
    });
}

TEST_F(TerminalInput, WhatHappensDuringTheSurveysSortLeavesNoTrace) {
    struct Case {
        const char* name;
        std::string_view sortWrites;  // shell commands the sort runs first
        bool resize;                  // the window goes to 70 x 20 and back meanwhile
    };
    const Case cases[] = {
        {"nothing", ":", false},
        {"a resize to 70 x 20 and back", ":", true},
        {"the sort writes to the terminal",
         "printf 'sort: a word of its own\\r\\n\\n\\n' > /dev/tty", false},
    };
    Rows mainScreen;
    Rows firstPage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        std::vector<MessageRecord> messages = samples::realisticMessages(120);
        for (int i = 0; i < 60; ++i) {
            messages.push_back(samples::message('B', '$', "T" + std::to_string(100 + i)));
        }
        samples::writeDirectory(directoryFileName, messages);
        writeHeldSort(run.directory.path(), c.sortWrites);
        startProgram(run, {}, {}, "PATH=\"$PWD/bin:$PATH\"");
        const Rows shownFirst = settledScreen(run.tmux, mainMenu);

        sendKeys(run.tmux, {"F2"});
        ASSERT_TRUE(pollUntil(tmuxPatience, [&] {
            return fs::exists(run.directory.path() / "sort.started");
        })) << "the sort did not start";
        if (c.resize) {
            resizeWindow(run.tmux, 70, 20);
            ASSERT_TRUE(paneIs(run.tmux, 70, 20));
            // tmux cuts the pane's screen to its new size a moment later, as it tells the program.
            std::this_thread::sleep_for(std::chrono::milliseconds{600});
            resizeWindow(run.tmux, 80, 25);
            ASSERT_TRUE(paneIs(run.tmux, 80, 25));
        }
        std::ofstream(run.directory.path() / "sort.go");
        const Rows page = settledScreen(run.tmux, prompt);
        sendKeys(run.tmux, {"Escape"});
        const Rows shownAfter = settledScreen(run.tmux, mainMenu);
        if (firstPage.empty()) {
            firstPage = page;
            mainScreen = shownFirst;
        }
        EXPECT_EQ(page, firstPage);
        EXPECT_EQ(shownAfter, mainScreen);

        sendKeys(run.tmux, {"Escape", "Escape"});
        EXPECT_EQ(waitForExit(run.tmux), 0);
    }
}

TEST_F(TerminalInput, AStopFromOutsideAndAContinueDrawTheScreenAgain) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    const Rows mainScreen = settledScreen(run.tmux, mainMenu);
    const int pid = std::stoi(fileBytes(run.directory.path() / "vesk.pid"));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::ofstream(paneTerminal(run.tmux)) << "\r\n[1]+  Stopped                 vesk\r\n$ fg\r\n";
    ASSERT_TRUE(pollUntil(
        tmuxPatience, [&] { return capturePane(run.tmux, Capture::withColours) != mainScreen; }));
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_TRUE(pollUntil(tmuxPatience, [&] {
        return capturePane(run.tmux, Capture::withColours) == mainScreen;
    })) << "the screen did not come back";
    leaveProgram(run.tmux);
    EXPECT_EQ(waitForExit(run.tmux), 0);
    expectTerminalRestored(run);
}

TEST_F(TerminalInput, CtrlSIsAKeyLikeAnyOtherNotAStopOfTheOutput) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    sendKeys(run.tmux, {"C-s"});
    sendKeys(run.tmux, {"F1"});
    EXPECT_TRUE(waitForText(run.tmux, prompt)) << "the panel did not show";
    sendKeys(run.tmux, {"x"});
    EXPECT_TRUE(waitForText(run.tmux, mainMenu));
    sendKeys(run.tmux, {"Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
    // Flow control is the shell's again.
    expectTerminalRestored(run);
}

TEST_F(TerminalInput, KeysBehindTheSizeNoticeAreThrownAway) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    const Rows mainScreen = settledScreen(run.tmux, mainMenu);

    resizeWindow(run.tmux, 70, 20);
    ASSERT_TRUE(waitForText(run.tmux, "VESK needs a terminal"));
    // F1 would show the panel, where ESC ends the program.
    sendKeys(run.tmux, {"F1"});
    sendKeys(run.tmux, {"Escape"});
    ASSERT_TRUE(waitForInputTaken(run.tmux));
    std::this_thread::sleep_for(std::chrono::milliseconds{300});  // ESC's delay, and the answer
    resizeWindow(run.tmux, 80, 25);
    EXPECT_EQ(settledScreen(run.tmux, mainMenu), mainScreen);

    // Ctrl-C still ends it.
    sendKeys(run.tmux, {"C-c"});
    EXPECT_EQ(waitForExit(run.tmux), 130);
    expectTerminalRestored(run);
}

TEST_F(TerminalInput, EscapeEscapeEndsBeforeTheCreditsPauseIsOver) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    const auto sent = std::chrono::steady_clock::now();
    sendKeys(run.tmux, {"Escape", "Escape"});
    ASSERT_EQ(waitForExit(run.tmux), 0);
    // The credits pause for a second before they scroll; the second ESC, there before the pause
    // began, ends it at once.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds{1000});
}

TEST_F(TerminalInput, ABrowserStepSendsOnlyWhatChanged) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run, "xterm-256color");
    sendKeys(run.tmux, {"F3"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      1"));
    const fs::path recording = run.directory.path() / "output";
    recordOutput(run.tmux, recording);
    const std::uintmax_t before = settledSize(recording);

    sendKeys(run.tmux, {"Right"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      2"));
    const std::uintmax_t after = settledSize(recording);
    stopRecording(run.tmux);
    const std::string step = fileBytes(recording).substr(static_cast<std::size_t>(before));
    ASSERT_EQ(step.size(), after - before);

    // The labels stand where they stood: had the cleared window gone out first, they would have
    // been drawn again.
    for (std::string_view label : {"Messaggio", "Status", "Title"}) {
        EXPECT_EQ(step.find(label), std::string::npos) << label;
    }
    EXPECT_LE(step.size(), 300u);
    sendKeys(run.tmux, {"Escape", "Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

// A message full of bells rings the terminal's bell, but not once for every code 7 it holds: the
// rings of one frame would only blur into one.
TEST_F(TerminalInput, ABellfulMessageRingsOnlyAFewTimes) {
    ProgramRun run;
    constexpr std::size_t bells = 40;
    MessageRecord ringing = samples::message('P', 'N');
    ringing.title = samples::field<81>(std::string(bells, '\x07'));
    samples::writeDirectory("dirmes.sys", {ringing});
    startProgram(run, "xterm-256color");
    const fs::path recording = run.directory.path() / "output";
    recordOutput(run.tmux, recording);
    const std::uintmax_t before = settledSize(recording);
    sendKeys(run.tmux, {"F3"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      1"));
    settledSize(recording);
    stopRecording(run.tmux);
    const std::string step = fileBytes(recording).substr(static_cast<std::size_t>(before));
    const auto rung = static_cast<std::size_t>(std::count(step.begin(), step.end(), '\x07'));
    EXPECT_GE(rung, 1u);
    EXPECT_LT(rung, bells / 4);
    sendKeys(run.tmux, {"Escape", "Escape", "Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

}  // namespace
}  // namespace vesk::testing
