// The F2 survey end to end: the real program on a real terminal (tmux), with the system's sort.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/survey_files.hpp"
#include "model/number_text.hpp"
#include "processes.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "terminal_run.hpp"
#include "tmux_session.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing;

constexpr std::string_view prompt = "Hit a key to continue";
constexpr std::string_view countWords = "different fields in current use.";
constexpr std::size_t countRow = 22;

// Read straight from the file's bytes: records 1 to the last complete one, type "B", status neither
// "A" nor "K", the text before the first NUL of the six bytes from offset 69.
std::size_t differentTexts(const fs::path& directory) {
    const std::string bytes = fileBytes(directory);
    std::set<std::string> texts;
    for (std::size_t start = 0; start + recordLength <= bytes.size(); start += recordLength) {
        const char type = bytes[start];
        const char status = bytes[start + 1];
        if (type != 'B' || status == 'A' || status == 'K') continue;
        const std::string head = bytes.substr(start + 69, 6);
        texts.insert(head.substr(0, head.find('\0')));
    }
    texts.erase("");
    return texts.size();
}

bool shows(const std::vector<std::string>& rows, std::string_view text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

// The next page of the list once it is wholly drawn: it differs from `previous`, carries the
// prompt and holds still between two looks.
std::vector<std::string> nextPage(const TmuxSession& session,
                                  const std::vector<std::string>& previous) {
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    std::vector<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> rows = capturePane(session);
        if (rows != previous && shows(rows, prompt) && rows == seen) return rows;
        seen = std::move(rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no new page of the list appeared";
    return seen;
}

TEST(SurveyTerminal, CountsTheDifferentTextsOfAGeneratedDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    // Realistic traffic, and enough other recipients besides that the list needs a second page.
    std::vector<MessageRecord> messages = samples::realisticMessages(3000, 7);
    for (int i = 0; i < 80; ++i) {
        messages.push_back(samples::message('B', 'N', "S" + std::to_string(i)));
    }
    samples::writeDirectory("dirmes.sys", messages, 150);
    const std::size_t expected = differentTexts("dirmes.sys");

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, "[F2] TO Field"));
    const std::vector<std::string> mainScreen = capturePane(session);
    sendKeys(session, {"F2"});

    std::vector<std::string> page = nextPage(session, mainScreen);
    int pages = 1;
    while (!shows(page, countWords) && pages <= 100) {
        sendText(session, " ");
        page = nextPage(session, page);
        ++pages;
    }
    ASSERT_GT(page.size(), countRow - 1);
    EXPECT_EQ(page[countRow - 1],
              "Found" + numberText(static_cast<float>(expected)) + " " + std::string{countWords});
    EXPECT_EQ(pages, static_cast<int>(expected / 50) + 1);
    EXPECT_FALSE(fs::exists(surveyFileName));
    EXPECT_FALSE(fs::exists(sortedFileName));

    sendText(session, " ");
    EXPECT_TRUE(waitForText(session, "[F2] TO Field"));
    leaveProgram(session);
    EXPECT_EQ(waitForExit(session), 0);
}

// Pages through the list to its count line; returns the last page.
std::vector<std::string> pageToTheCount(const TmuxSession& session,
                                        const std::vector<std::string>& before) {
    std::vector<std::string> page = nextPage(session, before);
    for (int pages = 1; !shows(page, countWords) && pages <= 100; ++pages) {
        sendText(session, " ");
        page = nextPage(session, page);
    }
    return page;
}

constexpr std::string_view anotherSurvey =
    "Another survey is in progress in this directory - press a key";

// Which of the two copies shows the notice that the other's survey is in progress, once one does;
// -1 when neither does in time.
int waitingCopy(const TmuxSession (&copies)[2]) {
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 2; ++i) {
            if (shows(capturePane(copies[i]), anotherSurvey)) return i;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Two copies in one directory, F2 in both: one after the other (0.2 s and 1.2 s apart, either copy
// first) or both at once. The copy that finds the other's survey in progress touches none of its
// files: it says so on its status bar, goes back to its main screen at a key and goes on; its
// next F2, once the other's survey is over, lists every text. The other lists every text too.
TEST(SurveyTerminal, TwoCopiesInOneDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* name;
        int first;  // which copy gets F2 first
        std::chrono::milliseconds apart;
    };
    using std::chrono::milliseconds;
    const Case cases[] = {
        {"the first copy, then 0.2 s later the second", 0, milliseconds(200)},
        {"the second copy, then 0.2 s later the first", 1, milliseconds(200)},
        {"the first copy, then 1.2 s later the second", 0, milliseconds(1200)},
        {"the second copy, then 1.2 s later the first", 1, milliseconds(1200)},
        {"both at once", 0, milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        std::vector<MessageRecord> messages = samples::realisticMessages(3000, 7);
        for (int i = 0; i < 120; ++i) {
            messages.push_back(samples::message('B', 'N', "S" + std::to_string(i)));
        }
        samples::writeDirectory("dirmes.sys", messages, 150);
        const std::string countLine = "Found" +
                                      numberText(static_cast<float>(differentTexts("dirmes.sys"))) +
                                      " " + std::string{countWords};

        TmuxSession copies[2];
        std::vector<std::string> mainScreen;
        for (TmuxSession& copy : copies) {
            ASSERT_TRUE(startSession(copy, scratch.path(), shellQuoted(VESK_BINARY)));
            ASSERT_TRUE(waitForText(copy, "[F2] TO Field"));
            mainScreen = capturePane(copy);
        }
        TmuxSession& first = copies[c.first];
        TmuxSession& second = copies[1 - c.first];
        sendKeys(first, {"F2"});
        if (c.apart.count() > 0) std::this_thread::sleep_for(c.apart);
        sendKeys(second, {"F2"});

        // The copy that came second waits; at once, either may be the one.
        const int waitingIndex = waitingCopy(copies);
        ASSERT_GE(waitingIndex, 0) << "neither copy said the other's survey is in progress";
        if (c.apart.count() > 0) {
            EXPECT_EQ(&copies[waitingIndex], &second);
        }
        TmuxSession& waiting = copies[waitingIndex];
        TmuxSession& surveying = copies[1 - waitingIndex];
        std::vector<std::string> notice = mainScreen;
        notice.back() = capturePane(waiting).back();
        EXPECT_EQ(capturePane(waiting), notice) << "the main screen is not kept under the notice";
        sendText(waiting, " ");
        EXPECT_TRUE(waitForRows(waiting, mainScreen));

        const std::vector<std::string> last = pageToTheCount(surveying, mainScreen);
        ASSERT_GT(last.size(), countRow - 1);
        EXPECT_EQ(last[countRow - 1], countLine);
        EXPECT_FALSE(fs::exists(surveyFileName));
        EXPECT_FALSE(fs::exists(sortedFileName));
        sendText(surveying, " ");
        EXPECT_TRUE(waitForText(surveying, "[F2] TO Field"));

        // Its survey over, the other copy's F2 lists every text in turn.
        sendKeys(waiting, {"F2"});
        const std::vector<std::string> again = pageToTheCount(waiting, mainScreen);
        ASSERT_GT(again.size(), countRow - 1);
        EXPECT_EQ(again[countRow - 1], countLine);
        sendText(waiting, " ");
        EXPECT_TRUE(waitForText(waiting, "[F2] TO Field"));
        for (TmuxSession& copy : copies) {
            leaveProgram(copy);
            EXPECT_EQ(waitForExit(copy), 0);
        }
        EXPECT_FALSE(fs::exists(surveyLockName));
    }
}

// A `sort` first on PATH that notes its pid beside itself and then takes a minute.
void writeSlowSort(const fs::path& directory) {
    fs::create_directory(directory / "bin");
    const fs::path script = directory / "bin" / "sort";
    std::ofstream(script) << "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
}

pid_t slowSortPid(const fs::path& directory) {
    pid_t pid = 0;
    pollUntil(tmuxPatience, [&] {
        std::ifstream(directory / "bin" / "sort.pid") >> pid;
        return pid > 0;
    });
    return pid;
}

struct SortingSurvey {
    pid_t sort = 0;  // 0 when it did not start
    pid_t program = 0;
};

// The program on a directory of its own, its F2 survey waiting for a sort that takes a minute.
SortingSurvey startSlowSurvey(ProgramRun& run) {
    samples::writeDirectory(directoryFileName, samples::realisticMessages(200, 3));
    writeSlowSort(run.directory.path());
    startProgram(run, {}, {}, "PATH=\"$PWD/bin:$PATH\"");
    sendKeys(run.tmux, {"F2"});
    if (!waitForText(run.tmux, "One moment please, sorting...")) return {};
    return {slowSortPid(run.directory.path()),
            std::stoi(fileBytes(run.directory.path() / "vesk.pid"))};
}

bool processRunning(pid_t pid) {
    const std::vector<pid_t> group = liveProcessesInGroup(::getpgid(pid));
    return std::find(group.begin(), group.end(), pid) != group.end();
}

// The survey is interrupted while its sort runs, by a signal sent to the program, by Ctrl-C typed
// (the sort, in a group of its own, never sees it), or by the terminal closing. The program ends
// at once, by the signal; the sort ends with it; the scratch files are gone and the terminal is
// as it was.
TEST(SurveyTerminal, InterruptedDuringTheSortLeavesNothingBehind) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* name;
        std::function<void(ProgramRun&, pid_t program)> interrupt;
        std::optional<int> status;  // none when the terminal has gone with its status file
    };
    const auto sending = [](int signal) {
        return [signal](ProgramRun&, pid_t program) { ASSERT_EQ(::kill(program, signal), 0); };
    };
    const Case cases[] = {
        {"SIGINT", sending(SIGINT), 128 + SIGINT},
        {"SIGTERM", sending(SIGTERM), 128 + SIGTERM},
        {"SIGHUP", sending(SIGHUP), 128 + SIGHUP},
        {"SIGUSR1", sending(SIGUSR1), 128 + SIGUSR1},
        {"SIGUSR2", sending(SIGUSR2), 128 + SIGUSR2},
        {"SIGALRM", sending(SIGALRM), 128 + SIGALRM},
        {"Ctrl-C typed", [](ProgramRun& run, pid_t) { sendKeys(run.tmux, {"C-c"}); }, 130},
        {"the terminal closed", [](ProgramRun& run, pid_t) { killSession(run.tmux); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        const SortingSurvey survey = startSlowSurvey(run);
        ASSERT_GT(survey.sort, 0) << "the sort did not start";
        const pid_t sort = survey.sort;
        const pid_t program = survey.program;

        const auto interrupted = std::chrono::steady_clock::now();
        c.interrupt(run, program);
        // Well within the minute the sort would take.
        EXPECT_TRUE(pollUntil(std::chrono::seconds(5), [&] { return !processRunning(program); }))
            << "the program did not end";
        EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));
        if (c.status) {
            EXPECT_EQ(waitForExit(run.tmux), c.status);
            expectTerminalRestored(run);
        }
        EXPECT_TRUE(groupEnds(sort)) << "the sort outlived the program";
        for (const char* name : {surveyFileName, sortedFileName, surveyLockName}) {
            EXPECT_FALSE(fs::exists(run.directory.path() / name)) << name << " was left";
        }
    }
}

// The program killed outright while its sort runs cleans nothing up, but the system ends the sort
// with it: the sort does not run on alone.
TEST(SurveyTerminal, KilledDuringTheSortTakesTheSortWithIt) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ProgramRun run;
    const SortingSurvey survey = startSlowSurvey(run);
    ASSERT_GT(survey.sort, 0) << "the sort did not start";
    ASSERT_EQ(::kill(survey.program, SIGKILL), 0);
    EXPECT_EQ(waitForExit(run.tmux), 128 + SIGKILL);
    EXPECT_TRUE(groupEnds(survey.sort)) << "the sort outlived the program";
}

// The terminal that the program draws on hangs up without a hang-up signal reaching the program:
// it is not the program's controlling terminal (its input and output were sent there from
// another one). The program notices the loss itself, while it waits for the sort, and ends as a
// hang-up ends it.
TEST(SurveyTerminal, ATerminalLostDuringTheSortEndsTheProgramAtOnce) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, samples::realisticMessages(200, 3));
    writeSlowSort(scratch.path());
    TmuxSession shown;
    ASSERT_TRUE(startSession(shown, scratch.path(), "exec sleep 600"));
    const std::string terminal = paneTerminal(shown);
    TmuxSession running;
    const std::string command = "PATH=\"$PWD/bin:$PATH\" sh -c 'echo $$ > vesk.pid; exec \"$0\"' " +
                                shellQuoted(VESK_BINARY) + " <" + terminal + " >" + terminal +
                                " 2>&1; echo $? > vesk.status; exec sleep 600";
    ASSERT_TRUE(startSession(running, scratch.path(), command));
    ASSERT_TRUE(waitForText(shown, mainMenu));
    sendKeys(shown, {"F2"});
    ASSERT_TRUE(waitForText(shown, "One moment please, sorting..."));
    const pid_t sort = slowSortPid(scratch.path());
    ASSERT_GT(sort, 0) << "the sort did not start";

    killSession(shown);
    EXPECT_TRUE(pollUntil(std::chrono::seconds(5), [] { return fs::exists("vesk.status"); }))
        << "the program did not end";
    EXPECT_EQ(fileBytes("vesk.status"), std::to_string(128 + SIGHUP) + "\n");
    EXPECT_TRUE(groupEnds(sort)) << "the sort outlived the program";
    for (const char* name : {surveyFileName, sortedFileName, surveyLockName}) {
        EXPECT_FALSE(fs::exists(name)) << name << " was left";
    }
}

// Started by a parent that hands SIGCHLD down ignored, the program still learns how its sort
// ended: one that writes all its output and then fails is a failure, never a listing.
TEST(SurveyTerminal, ASortThatFailsIsAFailureEvenWithSigchldIgnored) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, samples::realisticMessages(200, 3));
    fs::create_directory("bin");
    std::ofstream("bin/sort") << "#!/bin/sh\nPATH=${PATH#*:}\nsort \"$@\"\n"
                              << "echo 'sort: write error: disk gone' >&2\nexit 2\n";
    fs::permissions("bin/sort", fs::perms::owner_all);
    TmuxSession session;
    ASSERT_TRUE(startSession(
        session, scratch.path(),
        "PATH=\"$PWD/bin:$PATH\" exec env --ignore-signal=CHLD " + shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, mainMenu));
    sendKeys(session, {"F2"});
    ASSERT_TRUE(waitForText(session, "Hit any key to return to system"));
    const std::vector<std::string> report = capturePane(session);
    EXPECT_TRUE(shows(report, "Input past end of file in module VESK     at address"));
    EXPECT_TRUE(shows(report, "vesk: sort: exit status 2: sort: write error: disk gone"));
    sendText(session, " ");
    EXPECT_EQ(waitForExit(session), inputPastEndOfFile);
    for (const char* name : {surveyFileName, sortedFileName, surveyLockName}) {
        EXPECT_FALSE(fs::exists(name)) << name << " was left";
    }
}

}  // namespace
}  // namespace vesk
