// The real program on a real terminal: tmux runs it in an 80 x 25 window and the tests read back
// what the operator would see, the exit status, and whether the terminal was left as it was found.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program_harness.hpp"
#include "terminal_run.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view versionText = "VESK.EXE Ver 1.0";
constexpr int blueBackground = 44;

std::vector<int> parameters(std::string_view text) {
    std::vector<int> numbers{0};
    for (char c : text) {
        if (c == ';') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

// The background of each character of a row captured with its colours, as the SGR codes 40 to 47
// (49 for the default, reset by 0).
std::vector<int> backgrounds(std::string_view row) {
    std::vector<int> shown;
    int background = 49;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\x1b' && row.substr(i + 1, 1) == "[") {
            const std::size_t end = row.find('m', i);
            for (int number : parameters(row.substr(i + 2, end - i - 2))) {
                if (number == 0) background = 49;
                if ((number >= 40 && number <= 47) || number == 49) background = number;
            }
            i = end;
        } else if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) {
            shown.push_back(background);
        }
    }
    return shown;
}

struct Terminal : ::testing::Test {
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(Terminal, ShowsTheMainScreenAndEndsThroughTheExitScreen) {
    struct Case {
        const char* term;
        const char* why;
    };
    const Case cases[] = {
        {"screen", "eight colours and only 64 pairs: bright is bold, 7 on 0 is pair 0"},
        {"xterm-256color", "sixteen colours"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ProgramRun run;
        writeSampleDirectory(499);
        startProgram(run, c.term);

        const std::vector<std::string> rows = capturePane(run.tmux);
        ASSERT_EQ(rows.size(), 25u);
        EXPECT_TRUE(rows[0].starts_with(versionText)) << rows[0];
        EXPECT_TRUE(rows[1].starts_with("███  MORAV Server")) << rows[1];
        EXPECT_NE(rows[1].find("Total Msg N#  499   ███"), std::string::npos) << rows[1];
        EXPECT_TRUE(rows[24].starts_with(mainMenu)) << rows[24];
        // Blanks that the terminal erased in the bar's colour, rather than wrote, are not captured.
        const std::vector<int> bar = backgrounds(capturePane(run.tmux, Capture::withColours)[24]);
        EXPECT_GE(bar.size(), mainMenu.size());
        EXPECT_EQ(std::count(bar.begin(), bar.end(), blueBackground), std::ssize(bar));

        sendKeys(run.tmux, {"Escape"});
        EXPECT_EQ(waitForExit(run.tmux), 0);
        expectTerminalRestored(run);
    }
}

TEST_F(Terminal, WithoutAUtf8LocaleShowsAsciiStandIns) {
    ProgramRun run;
    writeSampleDirectory(20);
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram("LC_ALL=C LANG=C")));
    ASSERT_TRUE(waitForText(run.tmux, mainMenu));
    const std::vector<std::string> rows = capturePane(run.tmux);
    EXPECT_TRUE(rows[0].starts_with(versionText)) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("###  MORAV Server")) << rows[1];
    sendKeys(run.tmux, {"Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

TEST_F(Terminal, ReportsARunTimeErrorAndWaitsForAKey) {
    ProgramRun run;
    fs::create_directory(run.directory.path() / "dirmes.sys");
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram()));

    EXPECT_TRUE(waitForText(run.tmux, "Path/File access error in module VESK     at address "));
    ASSERT_TRUE(waitForText(run.tmux, "Hit any key to return to system"));
    EXPECT_FALSE(waitForExit(run.tmux, std::chrono::milliseconds{300}));
    sendKeys(run.tmux, {"x"});
    EXPECT_EQ(waitForExit(run.tmux), 75);
    expectTerminalRestored(run);
}

TEST_F(Terminal, EndingSignalsLeaveTheTerminalAsItWas) {
    struct Case {
        const char* name;
        int signal;  // sent to the program; 0: Ctrl-C typed on the terminal
        int status;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, 128 + SIGTERM},
                          {"SIGHUP", SIGHUP, 128 + SIGHUP},
                          {"Ctrl-C", 0, 128 + SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        writeSampleDirectory(20);
        startProgram(run);
        if (c.signal == 0) {
            sendKeys(run.tmux, {"C-c"});
        } else {
            const int pid = std::stoi(fileBytes(run.directory.path() / "vesk.pid"));
            ASSERT_EQ(::kill(pid, c.signal), 0);
        }
        EXPECT_EQ(waitForExit(run.tmux), c.status);
        expectTerminalRestored(run);
    }
}

// The rows on show, each without its leading blanks, joined by single blanks.
std::string joinedText(const std::vector<std::string>& rows) {
    std::string text;
    for (const std::string& row : rows) {
        const std::size_t start = row.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        text += (text.empty() ? "" : " ") + row.substr(start);
    }
    return text;
}

TEST_F(Terminal, ASmallWindowShowsTheWholeNoticeUntilItIsLargeEnough) {
    struct Size {
        int columns;
        int rows;
    };
    const Size sizes[] = {{70, 20}, {79, 24}, {80, 23}, {40, 10}};
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    const std::vector<std::string> mainScreen = capturePane(run.tmux);
    for (const Size& size : sizes) {
        const std::string shape = std::to_string(size.columns) + " x " + std::to_string(size.rows);
        SCOPED_TRACE(shape);
        resizeWindow(run.tmux, size.columns, size.rows);
        const std::string notice =
            "VESK needs a terminal of at least 80 x 24 (this one is " + shape + ")";
        EXPECT_TRUE(pollUntil(tmuxPatience, [&] {
            return joinedText(capturePane(run.tmux)) == notice;
        })) << joinedText(capturePane(run.tmux));
        resizeWindow(run.tmux, 80, 25);
        EXPECT_TRUE(waitForRows(run.tmux, mainScreen)) << "the main screen did not come back";
    }
    sendKeys(run.tmux, {"Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

TEST_F(Terminal, CursorAndFunctionKeySequencesAreNotEscape) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run, "xterm-256color");
    // Home, End, F4 and F12 and Ctrl-Right in xterm's forms: keys the main screen drops. Read as
    // ESC and letters, the first would have started the exit screen.
    for (std::string_view bytes : {"\x1b[1~", "\x1b[4~", "\x1bOS", "\x1b[24~", "\x1b[1;5C"}) {
        sendBytes(run.tmux, bytes);
    }
    sendKeys(run.tmux, {"F1"});
    EXPECT_TRUE(waitForText(run.tmux, "Hit a key to continue")) << "F1 was not taken";

    sendKeys(run.tmux, {"Escape"});
    EXPECT_EQ(waitForExit(run.tmux), 0);
    expectTerminalRestored(run);
}

TEST_F(Terminal, CtrlZSuspendsAndFgBringsTheScreenBack) {
    ProgramRun run;
    writeSampleDirectory(20);
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), "exec sh -i"));
    sendText(run.tmux, shellQuoted(VESK_BINARY));
    sendKeys(run.tmux, {"Enter"});
    ASSERT_TRUE(waitForText(run.tmux, mainMenu));
    const std::vector<std::string> mainScreen = capturePane(run.tmux);

    sendKeys(run.tmux, {"C-z"});
    ASSERT_TRUE(waitForText(run.tmux, "Stopped"));
    sendText(run.tmux, "fg");
    sendKeys(run.tmux, {"Enter"});
    EXPECT_TRUE(waitForRows(run.tmux, mainScreen)) << "the screen did not come back";

    sendKeys(run.tmux, {"Escape"});
    ASSERT_TRUE(waitForForeground(run.tmux, "sh"));
    sendText(run.tmux, "echo \"status=$?\"");
    sendKeys(run.tmux, {"Enter"});
    EXPECT_TRUE(waitForText(run.tmux, "status=0"));
}

TEST_F(Terminal, RefusesATerminalItCannotDrive) {
    struct Case {
        const char* term;
        const char* says;
    };
    const Case cases[] = {
        {"nonesuch", "vesk: cannot use the terminal type 'nonesuch' (see TERM)"},
        {"dumb", "vesk: cannot draw on the terminal type 'dumb': no cursor addressing (see TERM)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        ProgramRun run;
        const std::string environment = std::string{"TERM="} + c.term;
        ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram(environment)));
        EXPECT_EQ(waitForExit(run.tmux), 1);
        const std::vector<std::string> rows = capturePane(run.tmux, Capture::withHistory);
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.says), rows.end());
        expectTerminalRestored(run);
    }
}

TEST(NoTerminal, RefusesToRun) {
    ScratchDirectory directory;
    const std::string command = shellQuoted(VESK_BINARY) + " < /dev/null > /dev/null 2> errors";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fileBytes(directory.path() / "errors"),
              "vesk: standard input and output must be a terminal\n");
    EXPECT_FALSE(fs::exists(directory.path() / "dirmes.sys"));
}

}  // namespace
}  // namespace vesk::testing
