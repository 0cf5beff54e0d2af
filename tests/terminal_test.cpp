// The real program on a real terminal: tmux runs it in an 80 x 25 window and the tests read back
// what the operator would see, the exit status, and whether the terminal was left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "captured_colours.hpp"
#include "processes.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "tmux_session.hpp"

namespace vesk::testing {
namespace {

namespace fs = std::filesystem;

// The menu as the status bar centres it.
const std::string menuBar = std::string(8, ' ') + std::string{mainMenu};
constexpr std::string_view versionText = "VESK.EXE Ver 1.0";
constexpr int blueBackground = 4;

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
    expectModesRestored(run.directory.path());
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
        EXPECT_TRUE(rows[24].starts_with(menuBar)) << rows[24];
        // Blanks that the terminal erased in the bar's colour, rather than wrote, are not captured.
        const std::vector<CapturedCell> bar =
            capturedCells(capturePane(run.tmux, Capture::withColours)[24]);
        EXPECT_GE(bar.size(), menuBar.size());
        EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [](const CapturedCell& cell) {
            return cell.background == blueBackground;
        }));

        leaveProgram(run.tmux);
        EXPECT_EQ(waitForExit(run.tmux), 0);
        expectTerminalRestored(run);
    }
}

// NO_COLOR set to a text asks for no colours: the screen keeps its roles as the terminal's
// attributes alone, bright as bold and a background as reverse, as on a terminal without colours.
// Set to nothing, it asks nothing.
TEST_F(Terminal, NoColourDrawsTheRolesWithoutColours) {
    for (const char* value : {"1", ""}) {
        SCOPED_TRACE(std::string{"NO_COLOR="} + value);
        const bool plain = *value != '\0';
        ProgramRun run;
        writeSampleDirectory(499);
        const std::string environment = std::string{"NO_COLOR="} + value;
        ASSERT_TRUE(startSession(run.tmux, run.directory.path(),
                                 wrappedProgram({.environment = environment}), "xterm-256color"));
        ASSERT_TRUE(waitForText(run.tmux, mainMenu));
        const std::vector<std::string> rows = capturePane(run.tmux, Capture::withColours);
        ASSERT_EQ(rows.size(), 25u);
        bool coloured = false, bold = false;
        for (const std::string& row : rows) {
            for (const CapturedCell& cell : capturedCells(row)) {
                coloured = coloured || cell.foreground != defaultColour ||
                           cell.background != defaultColour;
                bold = bold || cell.bold;
            }
        }
        EXPECT_EQ(coloured, !plain);
        EXPECT_TRUE(bold || !plain) << "bright colours as bold";
        const std::regex reverse{"\x1b\\[([0-9]+;)*7(;[0-9]+)*m"};
        EXPECT_EQ(std::regex_search(rows[24], reverse), plain) << "the bar in reverse";
        leaveProgram(run.tmux);
        EXPECT_EQ(waitForExit(run.tmux), 0);
    }
}

// The first cell of the first row that starts with `text`, from a capture with colours.
CapturedCell cellStartingRow(const TmuxSession& session, std::string_view text) {
    const std::vector<std::string> plain = capturePane(session);
    const std::vector<std::string> coloured = capturePane(session, Capture::withColours);
    for (std::size_t row = 0; row < plain.size() && row < coloured.size(); ++row) {
        if (!plain[row].starts_with(text)) continue;
        const std::vector<CapturedCell> cells = capturedCells(coloured[row]);
        if (!cells.empty()) return cells.front();
    }
    ADD_FAILURE() << "no row starts with \"" << text << "\"";
    return {};
}

// Foregrounds in the terminal's numbers: on eight colours a bright one is bold on its base colour.
TEST_F(Terminal, ShowsTheTitleThePanelLabelsAndTheCountLineInTheirColours) {
    struct Look {
        int foreground;
        bool bold;
    };
    struct Case {
        const char* term;
        Look title;  // bright white
        Look label;  // light green
        Look count;  // yellow
    };
    const Case cases[] = {{"screen", {7, true}, {2, true}, {3, true}},
                          {"xterm-256color", {15, false}, {10, false}, {11, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        ProgramRun run;
        samples::writeDirectory("dirmes.sys",
                                {samples::message('B', 'N', "ALL"), samples::message('P', 'N')});
        startProgram(run, c.term);
        const auto expectLook = [](const CapturedCell& cell, std::string_view character,
                                   Look look) {
            EXPECT_EQ(cell.character, character);
            EXPECT_EQ(cell.foreground, look.foreground);
            EXPECT_EQ(cell.bold, look.bold);
        };

        const std::vector<CapturedCell> titleRow =
            capturedCells(capturePane(run.tmux, Capture::withColours)[1]);
        ASSERT_GT(titleRow.size(), 5u);
        expectLook(titleRow[5], "M", c.title);

        sendKeys(run.tmux, {"F3"});
        ASSERT_TRUE(waitForText(run.tmux, "Type "));
        expectLook(cellStartingRow(run.tmux, "Type "), "T", c.label);
        sendKeys(run.tmux, {"Escape"});
        ASSERT_TRUE(waitForText(run.tmux, mainMenu));

        sendKeys(run.tmux, {"F2"});
        ASSERT_TRUE(waitForText(run.tmux, "different fields in current use."));
        expectLook(cellStartingRow(run.tmux, "Found"), "F", c.count);
        sendText(run.tmux, " ");
        ASSERT_TRUE(waitForText(run.tmux, mainMenu));
        leaveProgram(run.tmux);
        EXPECT_EQ(waitForExit(run.tmux), 0);
    }
}

TEST_F(Terminal, WithoutAUtf8LocaleShowsAsciiStandIns) {
    ProgramRun run;
    writeSampleDirectory(20);
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(),
                             wrappedProgram({.environment = "LC_ALL=C LANG=C"})));
    ASSERT_TRUE(waitForText(run.tmux, mainMenu));
    const std::vector<std::string> rows = capturePane(run.tmux);
    EXPECT_TRUE(rows[0].starts_with(versionText)) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("###  MORAV Server")) << rows[1];
    leaveProgram(run.tmux);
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

// The key pressed as soon as the question is on show answers it; only what was typed before the
// question is thrown away.
TEST_F(Terminal, TheKeyRightAfterTheReportsQuestionCounts) {
    ProgramRun run;
    fs::create_directory(run.directory.path() / "dirmes.sys");
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), wrappedProgram()));
    ASSERT_TRUE(waitForText(run.tmux, "Hit any key to return to system"));
    EXPECT_TRUE(waitForText(run.tmux, "vesk: dirmes.sys: not a regular file"));
    sendKeys(run.tmux, {"x"});
    EXPECT_EQ(waitForExit(run.tmux, std::chrono::seconds{5}), 75);
    expectTerminalRestored(run);
}

// With standard error going to a file, the report is read there: nobody watches the terminal for
// it, so the program waits for no key.
TEST_F(Terminal, AReportToAFileWaitsForNoKey) {
    ProgramRun run;
    fs::create_directory(run.directory.path() / "dirmes.sys");
    const std::string command = "stty -g > stty.before; " + shellQuoted(VESK_BINARY) +
                                " 2> report.log; status=$?; stty -g > stty.after; exit $status";
    ASSERT_TRUE(startSession(run.tmux, run.directory.path(), command));
    EXPECT_EQ(waitForExit(run.tmux, std::chrono::seconds{5}), 75);
    const std::string report = fileBytes(run.directory.path() / "report.log");
    EXPECT_TRUE(report.starts_with("\nPath/File access error in module VESK     at address "))
        << report;
    EXPECT_TRUE(report.ends_with("\nvesk: dirmes.sys: not a regular file\n")) << report;
    EXPECT_EQ(report.find("Hit any key"), std::string::npos);
    expectTerminalRestored(run);
}

TEST_F(Terminal, EndingSignalsLeaveTheTerminalAsItWas) {
    struct Case {
        const char* name;
        int signal;  // sent to the program; 0: Ctrl-C typed on the terminal
        int status;
    };
    // Every signal whose default ends the program, the less usual ones and a real-time one too.
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM},    {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},    {"SIGUSR1", SIGUSR1, 128 + SIGUSR1},
        {"SIGUSR2", SIGUSR2, 128 + SIGUSR2},    {"SIGALRM", SIGALRM, 128 + SIGALRM},
        {"SIGRTMIN", SIGRTMIN, 128 + SIGRTMIN}, {"Ctrl-C", 0, 128 + SIGINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // qemu-user numbers the real-time signals of its guest apart from the system's own, so
        // the one sent is not the one the program takes.
        if (VESK_UNDER_EMULATOR && c.signal >= SIGRTMIN) continue;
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

// The program on a pseudo-terminal of this process, which is not its controlling terminal and has
// no shell between: its wait status says whether a signal ended it, and which.
class PtyRun {
  public:
    explicit PtyRun(const fs::path& directory) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const winsize size{25, 80, 0, 0};
        const int terminal = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &size) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int stream = 0; stream < 3; ++stream) {
            posix_spawn_file_actions_adddup2(&actions, terminal, stream);
        }
        std::string binary = VESK_BINARY;
        std::string option = "-C";
        std::string place = directory.string();
        std::string term = "TERM=xterm-256color";
        char* arguments[] = {binary.data(), option.data(), place.data(), nullptr};
        char* environment[] = {term.data(), nullptr};
        if (::posix_spawn(&child_, binary.c_str(), &actions, nullptr, arguments, environment) != 0)
            child_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(terminal);
    }
    ~PtyRun() {
        if (child_ != 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        hangUp();
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    pid_t child() const { return child_; }

    // Reads what the program writes until `text` has come, for a few seconds at most.
    bool waitForOutput(std::string_view text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd watched{master_, POLLIN, 0};
            if (::poll(&watched, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }

    void type(std::string_view keys) const {
        EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // The wait status once the program has ended, or -1 when it has not within a few seconds.
    int awaitEnd() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = 0;
                return status;
            }
            char buffer[4096];
            pollfd watched{master_, POLLIN, 0};
            if (master_ >= 0 && ::poll(&watched, 1, 20) > 0) {
                [[maybe_unused]] const ssize_t ignored = ::read(master_, buffer, sizeof buffer);
            } else if (master_ < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds{20});
            }
        }
        return -1;
    }

  private:
    int master_ = -1;
    pid_t child_ = 0;
    std::string output_;
};

// A signal that ends the program, or a terminal that hangs up without one reaching it, ends it by
// that signal once the terminal is restored: the parent sees the signal, not an exit status.
TEST(EndingSignal, EndsTheProgramByTheSignalItself) {
    struct Case {
        const char* name;
        int signal;  // sent to the program; 0: the terminal hangs up
        int endedBy;
    };
    const Case cases[] = {{"SIGTERM", SIGTERM, SIGTERM},
                          {"SIGINT", SIGINT, SIGINT},
                          {"the terminal hangs up", 0, SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        writeSampleDirectory(20);
        PtyRun run(scratch.path());
        ASSERT_NE(run.child(), 0);
        ASSERT_TRUE(run.waitForOutput("Scanning"));
        if (c.signal == 0) {
            run.hangUp();
        } else {
            ASSERT_EQ(::kill(run.child(), c.signal), 0);
        }
        const int status = run.awaitEnd();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.endedBy);
    }
}

// A signal that the program was started with ignored, as under nohup, stays ignored.
TEST(EndingSignal, OneIgnoredAtTheStartStaysIgnored) {
    ScratchDirectory scratch;
    writeSampleDirectory(20);
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignoring, &previous), 0);
    PtyRun run(scratch.path());
    ::sigaction(SIGHUP, &previous, nullptr);
    ASSERT_NE(run.child(), 0);
    ASSERT_TRUE(run.waitForOutput("Scanning"));
    ASSERT_EQ(::kill(run.child(), SIGHUP), 0);
    run.type("\x1b\x1b");
    const int status = run.awaitEnd();
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
    leaveProgram(run.tmux);
    EXPECT_EQ(waitForExit(run.tmux), 0);
}

TEST_F(Terminal, CursorAndFunctionKeySequencesAreNotEscape) {
    ProgramRun run;
    writeSampleDirectory(20);
    startProgram(run, "xterm-256color");
    // Home, End (twice) and F12 and Ctrl-Right in xterm's forms: keys the main screen drops. Read
    // as ESC and letters, the first would have started the exit screen.
    for (std::string_view bytes : {"\x1b[1~", "\x1b[4~", "\x1bOF", "\x1b[24~", "\x1b[1;5C"}) {
        sendBytes(run.tmux, bytes);
    }
    sendKeys(run.tmux, {"F1"});
    EXPECT_TRUE(waitForText(run.tmux, "Hit a key to continue")) << "F1 was not taken";

    leaveProgram(run.tmux);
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

    leaveProgram(run.tmux);
    ASSERT_TRUE(waitForForeground(run.tmux, "sh"));
    sendText(run.tmux, "echo \"status=$?\"");
    sendKeys(run.tmux, {"Enter"});
    EXPECT_TRUE(waitForText(run.tmux, "status=0"));
}

TEST_F(Terminal, RefusesATerminalItCannotDrive) {
    struct Case {
        const char* environment;
        const char* says;
    };
    const Case cases[] = {
        {"TERM=nonesuch", "vesk: cannot use the terminal type 'nonesuch' (see TERM)"},
        {"TERM=dumb",
         "vesk: cannot draw on the terminal type 'dumb': no cursor addressing (see TERM)"},
        {"env -u TERM", "vesk: TERM is not set, so the terminal's type is not known"},
        {"TERM=", "vesk: TERM is not set, so the terminal's type is not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        ProgramRun run;
        ASSERT_TRUE(startSession(run.tmux, run.directory.path(),
                                 wrappedProgram({.environment = c.environment})));
        EXPECT_EQ(waitForExit(run.tmux), 1);
        const std::vector<std::string> rows = capturePane(run.tmux, Capture::withHistory);
        EXPECT_NE(std::find(rows.begin(), rows.end(), c.says), rows.end());
        expectTerminalRestored(run);
    }
}

TEST(NoTerminal, RefusesToRun) {
    ScratchDirectory directory;
    const std::string command = shellQuoted(VESK_BINARY) + " < /dev/null > /dev/null 2> errors";
    EXPECT_EQ(shellStatus(command), 1);
    EXPECT_EQ(fileBytes(directory.path() / "errors"),
              "vesk: standard input and output must be a terminal\n");
    EXPECT_FALSE(fs::exists(directory.path() / "dirmes.sys"));
}

}  // namespace
}  // namespace vesk::testing
