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
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view mainMenu =
    "        [F1] Analyse      [F2] TO Field     [F3] Scanning    [ESC] End";
constexpr std::string_view versionText = "VESK.EXE Ver 1.0";
constexpr int blueBackground = 44;

// The pane's shell notes the terminal's modes before and after the program, and ends with the
// program's status. The inner shell writes its pid and then becomes the program, so that signals
// can be sent to the program itself. SIGINT is caught, not ignored, so that the program still gets
// it with its default action, as from an interactive shell.
std::string wrappedProgram(std::string_view environment = {}) {
    return "trap : INT; stty -g > stty.before; " + std::string{environment} +
           " sh -c 'echo $$ > vesk.pid; exec \"$0\"' " + shellQuoted(VESK_BINARY) +
           "; status=$?; stty -g > stty.after; exit $status";
}

void writeSampleDirectory(int messages) {
    const std::string command =
        shellQuoted(VESK_SAMPLE_BINARY) + " --messages " + std::to_string(messages) + " dirmes.sys";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// One run of the program in a scratch directory of its own.
struct ProgramRun {
    ScratchDirectory directory;
    TmuxSession tmux;
};

// Starts the program and waits for its main screen.
void startProgram(ProgramRun& run, const std::string& term = {}) {
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram(), term));
    ASSERT_TRUE(waitForText(run.tmux, mainMenu)) << "the main screen did not appear";
}

void expectTerminalRestored(const ProgramRun& run) {
    const std::string before = fileBytes(run.directory.path() / "stty.before");
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(fileBytes(run.directory.path() / "stty.after"), before);
}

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

TEST_F(Terminal, ASmallWindowShowsANoticeUntilItIsLargeEnough) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run);
    const std::vector<std::string> mainScreen = capturePane(run.tmux);

    resizeWindow(run.tmux, 70, 20);
    EXPECT_TRUE(
        waitForText(run.tmux, "VESK needs a terminal of at least 80 x 24 (this one is 70 x 20)"));
    resizeWindow(run.tmux, 80, 25);
    EXPECT_TRUE(waitForRows(run.tmux, mainScreen)) << "the main screen did not come back";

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
    ProgramRun run;
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram("TERM=nonesuch")));
    EXPECT_EQ(waitForExit(run.tmux), 1);
    const std::vector<std::string> rows = capturePane(run.tmux, Capture::withHistory);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        "vesk: cannot use the terminal type 'nonesuch' (see TERM)"),
              rows.end());
    expectTerminalRestored(run);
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
