// What the program does when the world around it goes wrong: a directory file it cannot open, a
// server that cuts or extends the file while a view reads it, a scratch directory that turns
// read-only or fills up, and signals and resizes on a real terminal in every view.
//
// Faults that need privileges to arrange (a read-only or a full file system, an ordinary user)
// are set up in a child process, in a mount namespace of its own, so that nothing outlives the
// case; the child runs the program in-process and reports how it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bulletins.hpp"
#include "child_process.hpp"
#include "directory/message_directory.hpp"
#include "model/number_text.hpp"
#include "processes.hpp"
#include "program/program.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "system/error_codes.hpp"
#include "system/lock_file.hpp"
#include "system/run_time_report.hpp"
#include "tmux_session.hpp"
#include "views/status_bar.hpp"
#include "views/to_field_survey.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::bulletinsTo;
using testing::fileBytes;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

const std::string analysingNotice = "One moment please, analysing...";
const std::string readingNotice = "One moment please, reading...";

// Plays the server and the system around the program: runs an action at a chosen wait for a key
// or at a chosen screen, once each.
class EventConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;

    std::function<void(std::size_t wait)> onWait;
    std::function<void(const TextScreen&)> onPresent;

    std::string waitKey() override {
        if (onWait) onWait(waits_++);
        return HeadlessConsole::waitKey();
    }
    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        if (onPresent) onPresent(screen);
    }

  private:
    std::size_t waits_ = 0;
};

// Counts the progress marks shown under a notice: the n-th mark of a pass is shown just before
// the pass reads its n-th record (F1) or after it collects its n-th text (F2).
struct MarkCounter {
    std::string notice;
    int marks = 0;

    // True when this screen shows a new mark.
    bool counts(const TextScreen& screen) {
        const std::string bar = rowText(screen, statusRow);
        const bool marked =
            bar.starts_with(notice.substr(0, 29)) && (bar[29] == '\xDC' || bar[29] == '\xDF');
        if (marked) ++marks;
        return marked;
    }
};

std::string recordBytes(const std::vector<MessageRecord>& records) {
    std::string bytes;
    for (const MessageRecord& record : records) {
        const RecordBuffer buffer = samples::encodeRecord(record);
        bytes.append(buffer.data(), buffer.size());
    }
    return bytes;
}

// The report of a code, to the letter, and its cause on the line after it.
void expectReport(const ProgramEnd& end, int code, const std::string& cause) {
    testing::expectReport(end, code, errorMessage(code), cause);
}

// ---- Faults arranged in a child process.

struct ChildOutcome {
    std::optional<std::string> skipped;  // why the fault could not be arranged here
    int status = -1;
    std::string report;
    std::size_t frames = 0;
    bool directoryUnchanged = false;
    std::vector<std::string> files;  // the names in the current directory afterwards
    std::string listRow;             // the first row of a survey page on the second frame
    std::string barRow;              // the status bar on the second frame
};

std::string serialised(const ChildOutcome& outcome) {
    std::ostringstream out;
    out << outcome.status << '\n' << outcome.frames << '\n' << outcome.directoryUnchanged << '\n';
    for (const std::string& name : outcome.files) out << name << '/';
    out << '\n' << outcome.listRow << '\n' << outcome.barRow << '\n' << outcome.report;
    return out.str();
}

ChildOutcome parsed(const std::string& text) {
    ChildOutcome outcome;
    if (text.starts_with("skip\n")) {
        outcome.skipped = text.substr(5);
        return outcome;
    }
    std::istringstream in(text);
    std::string names;
    in >> outcome.status >> outcome.frames >> outcome.directoryUnchanged;
    in.ignore(1);
    std::getline(in, names);
    std::getline(in, outcome.listRow);
    std::getline(in, outcome.barRow);
    for (std::size_t start = 0, end; (end = names.find('/', start)) != std::string::npos;
         start = end + 1) {
        outcome.files.push_back(names.substr(start, end - start));
    }
    outcome.report.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}

std::vector<std::string> namesHere() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "dirmes.sys" as it stands: what kind of entry, and the bytes of a file. Read with the
// privileges the child started with, whatever the run itself may use.
struct DirectoryEntry {
    fs::file_type type;
    std::string bytes;
    bool operator==(const DirectoryEntry&) const = default;
};

DirectoryEntry directoryEntry() {
    const uid_t running = ::geteuid();
    if (running != ::getuid() && ::seteuid(::getuid()) != 0) ::_exit(3);
    std::error_code ignored;
    DirectoryEntry entry{fs::symlink_status(directoryFileName, ignored).type(), {}};
    if (entry.type == fs::file_type::regular) entry.bytes = fileBytes(directoryFileName);
    if (running != ::geteuid() && ::seteuid(running) != 0) ::_exit(3);
    return entry;
}

// What a case does in the child: arrange the fault (returning why it cannot, if it cannot), then
// run the program on the console it is given.
struct ChildCase {
    std::function<std::optional<std::string>()> arrange;
    std::vector<std::string> keys;
    std::function<void(EventConsole&)> events = [](EventConsole&) {};
    std::function<void()> afterRun = [] {};  // undoes what would keep the checks from running
};

[[noreturn]] void runChild(const ChildCase& c, int channel) {
    std::string message;
    if (const auto why = c.arrange()) {
        message = "skip\n" + *why;
    } else {
        const DirectoryEntry before = directoryEntry();
        EventConsole console(c.keys);
        c.events(console);
        ChildOutcome outcome;
        try {
            const ProgramEnd end = runProgram(console);
            outcome.status = end.status;
            outcome.report = end.report;
        } catch (const ScriptEnded&) {
        }
        c.afterRun();
        // Privileges given up for the run come back for the checks.
        if (::geteuid() != ::getuid() && ::seteuid(::getuid()) != 0) ::_exit(3);
        outcome.frames = console.frames().size();
        outcome.directoryUnchanged = directoryEntry() == before;
        outcome.files = namesHere();
        if (console.frames().size() > 1) {
            outcome.listRow = rowText(console.frames()[1], 7);
            outcome.barRow = rowText(console.frames()[1], statusRow);
        }
        message = serialised(outcome);
    }
    const char* next = message.data();
    for (std::size_t left = message.size(); left > 0;) {
        const ssize_t done = ::write(channel, next, left);
        if (done <= 0) ::_exit(2);
        next += done;
        left -= static_cast<std::size_t>(done);
    }
    ::_exit(0);
}

ChildOutcome inChild(const ChildCase& c) {
    int ends[2];
    if (::pipe(ends) != 0) return parsed("skip\nno pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        runChild(c, ends[1]);
    }
    ::close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    EXPECT_EQ(testing::awaitExit(child), 0) << "the child failed";
    return parsed(text);
}

// In the child: a file system of its own over the current directory, seen by no other process.
std::optional<std::string> ownFileSystem(const std::string& options) {
    const fs::path here = fs::current_path();
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string{strerror(errno)};
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", here.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return "cannot mount a tmpfs: " + std::string{strerror(errno)};
    }
    // The old directory lies under the new file system now; step onto it.
    if (::chdir(here.c_str()) != 0) return "cannot enter the tmpfs";
    return std::nullopt;
}

bool madeReadOnly() {
    const std::string here = fs::current_path().string();
    return ::mount(nullptr, here.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// In the child: the rest of the run as an ordinary user. The saved identity stays root, so that
// the checks afterwards can read what the user could not.
std::optional<std::string> asOrdinaryUser() {
    fs::permissions(".", fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    if (::geteuid() != 0) return std::nullopt;
    if (::setegid(65534) != 0 || ::seteuid(65534) != 0) return "cannot become nobody";
    return std::nullopt;
}

void writeMessages(const std::vector<MessageRecord>& messages) {
    samples::writeDirectory(directoryFileName, messages);
}

TEST(StartUpFaults, EachRefusalEndsWithItsReportBeforeTheMainScreen) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> arrange;
        std::string cause;
    };
    const std::vector<Case> cases{
        {"a directory",
         [] {
             fs::create_directory(directoryFileName);
             return std::nullopt;
         },
         "dirmes.sys: not a regular file"},
        {"a file the user may not read",
         [] {
             writeMessages(samples::realisticMessages(3));
             fs::permissions(directoryFileName, fs::perms::none);
             return asOrdinaryUser();
         },
         "dirmes.sys: Permission denied"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const ChildOutcome outcome = inChild({c.arrange, {key('x')}});
        if (outcome.skipped) {
            skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
            continue;
        }
        expectReport({outcome.status, outcome.report}, pathFileAccessError, c.cause);
        EXPECT_EQ(outcome.frames, 0u) << "the main screen was shown";
        EXPECT_TRUE(outcome.directoryUnchanged);
        EXPECT_EQ(outcome.files, std::vector<std::string>{directoryFileName})
            << "the run created a file";
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// The zeros of the F1 panel, the survey's count line and the browser's first step on a directory
// without messages, once each, then ESC from the main screen.
const std::vector<std::string> everyViewOnce{functionKey(1), key('x'), functionKey(2), key('x'),
                                             functionKey(3), escape,   escape};

// The index is missing where the program starts: nothing is created, whoever runs it and however
// the directory is set up, and every view reads it as an empty directory.
TEST(MissingIndex, IsReadAsEmptyAndNeverCreated) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> arrange;
    };
    const std::vector<Case> cases{
        {"in a writable directory", [] { return std::nullopt; }},
        {"a dangling symbolic link",
         [] {
             // Were the link followed, the file would appear beside it.
             fs::create_symlink("elsewhere.sys", directoryFileName);
             return std::nullopt;
         }},
        {"in a directory on a read-only file system",
         []() -> std::optional<std::string> {
             if (auto why = ownFileSystem("size=64k")) return why;
             if (!madeReadOnly()) return "cannot make the tmpfs read-only";
             return std::nullopt;
         }},
        {"in a directory the user may not write",
         [] {
             fs::permissions(".", fs::perms::owner_all | fs::perms::others_exec);
             return asOrdinaryUser();
         }},
        // The server's directory, and the operator as root.
        {"as root in a directory of another user",
         []() -> std::optional<std::string> {
             if (::geteuid() != 0) return "not root";
             if (::chown(".", 65534, 65534) != 0) return "cannot give the directory away";
             return std::nullopt;
         }},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // The survey writes its scratch files, which not every one of these directories allows.
        const ChildOutcome outcome =
            inChild({c.arrange, {functionKey(1), key('x'), functionKey(3), escape, escape}});
        if (outcome.skipped) {
            skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.report;
        EXPECT_TRUE(outcome.directoryUnchanged);
        const bool link = fs::is_symlink(directoryFileName);
        EXPECT_EQ(outcome.files,
                  link ? std::vector<std::string>{directoryFileName} : std::vector<std::string>{})
            << "the run created a file";
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// The notice on the status bar of what stops the survey from starting.
std::string refusedNotice(const std::string& cause) {
    return "No survey: " + cause + " - press a key";
}

// The survey was not started: its notice, a key, the main screen again, and the program goes on.
void expectNotStarted(const ChildOutcome& outcome, const std::string& cause) {
    EXPECT_EQ(outcome.status, -1) << outcome.report;
    EXPECT_NE(outcome.barRow.find(refusedNotice(cause)), std::string::npos) << outcome.barRow;
    EXPECT_GE(outcome.frames, 3u) << "the notice, then the main screen for the next keys";
}

// The F2 survey's scratch file cannot be written: the file system turns read-only while the main
// screen waits, which stops the survey from starting, or has too little room left for it once it
// runs.
TEST(SurveyFaults, ScratchDirectoryThatTurnsReadOnlyOrIsFull) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // on the case's own file system
        std::function<void(EventConsole&)> events;
        int code;  // 0: a notice, and back to the main screen
        std::string cause;
    };
    const Case cases[] = {
        {"read-only before F2", [] {},
         [](EventConsole& console) {
             console.onWait = [](std::size_t wait) {
                 if (wait == 0 && !madeReadOnly()) ::_exit(4);
             };
         },
         0, "tofields.lck: Read-only file system"},
        {"full while tofields is written",
         [] {
             // Whatever room is left after the directory is taken up, but for one page.
             std::ofstream filler("filler", std::ios::binary);
             const std::string block(4096, 'x');
             while (filler << block) {
             }
             filler.close();
             fs::resize_file("filler", fs::file_size("filler") - block.size());
         },
         [](EventConsole&) {}, diskFull, "tofields: No space left on device"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        // Each different text is written once: 3,000 of them make a "tofields" of several pages.
        std::vector<MessageRecord> bulletins;
        for (int i = 0; i < 3000; ++i) {
            bulletins.push_back(samples::message('B', 'N', "T" + std::to_string(10000 + i)));
        }
        const ChildOutcome outcome = inChild({[&]() -> std::optional<std::string> {
                                                  if (auto why = ownFileSystem("size=1m")) {
                                                      return why;
                                                  }
                                                  writeMessages(bulletins);
                                                  c.arrange();
                                                  return std::nullopt;
                                              },
                                              {functionKey(2), key('x'), key('x')},
                                              c.events});
        if (outcome.skipped) {
            skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
            continue;
        }
        if (c.code == 0) {
            expectNotStarted(outcome, c.cause);
        } else {
            expectReport({outcome.status, outcome.report}, c.code, c.cause);
            EXPECT_EQ(outcome.frames, 1u) << "only the main screen waits for a key";
        }
        EXPECT_TRUE(outcome.directoryUnchanged);
        // A failed survey leaves no scratch file behind.
        EXPECT_EQ(std::count(outcome.files.begin(), outcome.files.end(), surveyFileName), 0);
        EXPECT_EQ(std::count(outcome.files.begin(), outcome.files.end(), sortedFileName), 0);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// Something the program did not foresee is thrown in the middle of a survey, at its page prompt
// while its scratch files are there: it ends through the same report as any failure, and the
// files go as they do for any failure.
TEST(SurveyFaults, AnUnforeseenExceptionEndsThroughTheReport) {
    ScratchDirectory scratch;
    std::vector<std::string> texts;  // more than a page holds
    for (int i = 0; i < 60; ++i) texts.push_back("T" + std::to_string(100 + i));
    writeMessages(bulletinsTo(texts));
    EventConsole console({functionKey(2), key('x')});
    console.onWait = [](std::size_t wait) {
        if (wait == 1) throw std::runtime_error{"invalid UTF-8 byte"};
    };
    const testing::RunOutcome outcome = runScript(console);
    ASSERT_TRUE(outcome.ended);
    expectReport(outcome.end, illegalFunctionCall, "internal error: invalid UTF-8 byte");
    EXPECT_EQ(namesHere(), std::vector<std::string>{directoryFileName});
}

// Leaves `spare` file handles free above the lowest one free now; -1 takes the limit away.
void limitHandles(int spare) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
    limit.rlim_cur = limit.rlim_max;
    if (spare >= 0) {
        const int lowest = ::dup(0);
        ::close(lowest);
        limit.rlim_cur = static_cast<rlim_t>(lowest + spare);
    }
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(3);
}

// With few file handles, whichever open the limit stops (the directory, the lock file, either
// scratch file, the pipe from sort) is "Too many files" with that file's name, and the survey
// leaves nothing behind; with enough, F2 lists. Swept from no free handle up.
TEST(SurveyFaults, FewFileHandles) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers check memory through a pipe of their own, which a limit this low refuses.
    GTEST_SKIP() << "not under the sanitizers, which need file handles of their own";
#endif
    const std::vector<std::string> names{"dirmes.sys",   "tofields.lck",   "tofields",
                                         "tofields.srt", "pipe from sort", "pipe to start sort"};
    std::set<std::string> met;
    bool listed = false;
    for (int spare = 0; spare <= 10; ++spare) {
        SCOPED_TRACE(::testing::Message() << spare << " handles spare");
        ScratchDirectory scratch;
        // The limit comes just before the run, after the child's own look at the directory, and
        // goes just after it, before the checks.
        const ChildOutcome outcome = inChild({[] {
                                                  writeMessages(bulletinsTo({"ALL", "DX"}));
                                                  return std::optional<std::string>{};
                                              },
                                              {functionKey(2), key('x')},
                                              [spare](EventConsole&) { limitHandles(spare); },
                                              [] { limitHandles(-1); }});
        if (outcome.skipped) GTEST_SKIP() << *outcome.skipped;
        EXPECT_EQ(outcome.files, std::vector<std::string>{directoryFileName});
        if (outcome.status == -1) {
            listed = true;
            EXPECT_EQ(outcome.listRow.substr(0, 16), "ALL           DX");
            continue;
        }
        EXPECT_EQ(outcome.status, tooManyFiles) << outcome.report;
        for (const std::string& name : names) {
            if (outcome.report.ends_with("\nvesk: " + name + ": Too many open files\n")) {
                met.insert(name);
            }
        }
    }
    EXPECT_TRUE(listed) << "never enough handles";
    EXPECT_TRUE(met.contains("pipe from sort")) << "the pipe was never the one stopped";
    EXPECT_TRUE(met.contains("pipe to start sort")) << "the start's pipe was never the one stopped";
    EXPECT_TRUE(met.contains("dirmes.sys"));
}

// ---- The survey in a directory that another user controls.

constexpr uid_t serverUser = 65534;

// The directory belongs to the server's user, who has made the entries there.
std::optional<std::string> givenToTheServer() {
    if (::geteuid() != 0) return "not root";
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
        if (::lchown(entry.path().c_str(), serverUser, serverUser) != 0) return "cannot chown";
    }
    if (::chown(".", serverUser, serverUser) != 0) return "cannot chown the directory";
    return std::nullopt;
}

// The real identity too: a shell that the old way of running sort started would otherwise take
// root's back.
std::optional<std::string> asTheServer() {
    if (::setresgid(serverUser, serverUser, 0) != 0 || ::setresuid(serverUser, serverUser, 0) != 0)
        return "cannot become the server";
    return std::nullopt;
}

const std::string firstTarget = "first target\r\nkeep me\r\n";
const std::string secondTarget = "second target\r\n";

// The files that the links lead to, in a folder of the server's.
void makeTargets() {
    fs::create_directory("server");
    std::ofstream("server/first") << firstTarget;
    std::ofstream("server/second") << secondTarget;
}

bool targetsUntouched() {
    return fileBytes("server/first") == firstTarget && fileBytes("server/second") == secondTarget;
}

// What another member of a group-writable directory can plant under the survey's names, and a
// directory the user may read but not write: the survey does not start, the status bar names the
// cause, a key brings back the main screen and the program goes on; what was planted stays as it
// was. (--survey, which writes no file, answers in all of them.)
TEST(SurveyFaults, WhatStopsTheSurveyFromStartingIsANotice) {
    constexpr uid_t member = 65534;
    const auto planted = [](const char* name, std::function<void()> make) {
        return [name, make]() -> std::optional<std::string> {
            if (::geteuid() != 0) return "not root";
            fs::permissions(".", fs::perms(02775));
            if (::chown(".", 0, member) != 0) return "cannot give the directory to the group";
            make();
            if (::lchown(name, member, member) != 0) return "cannot plant as another user";
            return std::nullopt;
        };
    };
    const struct {
        const char* name;
        std::function<std::optional<std::string>()> arrange;
        std::string cause;
    } cases[] = {
        {"the lock file another member's",
         planted(surveyLockName,
                 [] {
                     std::ofstream(surveyLockName).put('x');
                     fs::permissions(surveyLockName, fs::perms(0600));
                 }),
         "tofields.lck: owned by another user"},
        {"the lock file a directory",
         planted(surveyLockName, [] { fs::create_directory(surveyLockName); }),
         "tofields.lck: not a regular file"},
        {"the lock file a FIFO", planted(surveyLockName, [] { ::mkfifo(surveyLockName, 0666); }),
         "tofields.lck: not a regular file"},
        {"the lock file a link",
         planted(surveyLockName, [] { fs::create_symlink(directoryFileName, surveyLockName); }),
         "tofields.lck: not a regular file"},
        {"tofields a directory",
         planted(surveyFileName, [] { fs::create_directory(surveyFileName); }),
         "tofields: not a regular file"},
        {"tofields.srt a link",
         planted(sortedFileName, [] { fs::create_symlink(directoryFileName, sortedFileName); }),
         "tofields.srt: not a regular file"},
        {"a directory the user may not write",
         []() -> std::optional<std::string> {
             if (::geteuid() != 0) return "not root";
             fs::permissions(".", fs::perms(0755));
             return asOrdinaryUser();
         },
         "tofields.lck: Permission denied"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const ChildOutcome outcome = inChild({[&]() -> std::optional<std::string> {
                                                  writeMessages(bulletinsTo({"ALL", "DX"}));
                                                  return c.arrange();
                                              },
                                              {functionKey(2), key('x'), key('x')}});
        if (outcome.skipped) {
            skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
            continue;
        }
        expectNotStarted(outcome, c.cause);
        EXPECT_TRUE(outcome.directoryUnchanged);
        // Only what was planted is there beside the directory file: the name before the cause.
        std::vector<std::string> expected{directoryFileName};
        if (c.arrange != nullptr && c.cause.find("Permission") == std::string::npos) {
            expected.push_back(c.cause.substr(0, c.cause.find(':')));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(outcome.files, expected) << "something made was left, or something planted gone";
        const testing::Finished answered = testing::runVesk({"--survey"});
        EXPECT_EQ(answered.status, 0) << answered.err;
        EXPECT_EQ(answered.out, "ALL\nDX\n");
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// F2 where the scratch names are already taken by something that is not a file the survey may
// replace: the survey does not start, says why on the status bar and goes back to the main screen;
// the name is left as it was, nothing is written through it, and whatever scratch file the survey
// made itself is gone again. Run as root, the operator, and as the server's user.
TEST(ScratchFileFaults, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string cause;
        std::vector<std::string> namesAfter;
        fs::file_type textsType;  // of "tofields" afterwards
        fs::file_type sortedType;
    };
    using fs::file_type;
    const Case cases[] = {
        {"both names links to the server's files",
         [] {
             fs::create_symlink("server/first", surveyFileName);
             fs::create_symlink("server/second", sortedFileName);
         },
         "tofields: not a regular file",
         {"dirmes.sys", "server", "tofields", "tofields.srt"},
         file_type::symlink,
         file_type::symlink},
        {"the sorted name a link",
         [] { fs::create_symlink("server/second", sortedFileName); },
         "tofields.srt: not a regular file",
         {"dirmes.sys", "server", "tofields.srt"},
         file_type::not_found,
         file_type::symlink},
        {"a dangling link",
         [] { fs::create_symlink("server/none", surveyFileName); },
         "tofields: not a regular file",
         {"dirmes.sys", "server", "tofields"},
         file_type::symlink,
         file_type::not_found},
        {"a FIFO",
         [] { ::mkfifo(surveyFileName, 0666); },
         "tofields: not a regular file",
         {"dirmes.sys", "server", "tofields"},
         file_type::fifo,
         file_type::not_found},
        {"a FIFO for the sorted lines",
         [] { ::mkfifo(sortedFileName, 0666); },
         "tofields.srt: not a regular file",
         {"dirmes.sys", "server", "tofields.srt"},
         file_type::not_found,
         file_type::fifo},
        {"a directory",
         [] { fs::create_directory(surveyFileName); },
         "tofields: not a regular file",
         {"dirmes.sys", "server", "tofields"},
         file_type::directory,
         file_type::not_found},
        {"a device",
         [] { ::mknod(sortedFileName, S_IFCHR | 0666, ::makedev(1, 3)); },
         "tofields.srt: not a regular file",
         {"dirmes.sys", "server", "tofields.srt"},
         file_type::not_found,
         file_type::character},
    };
    std::string skipped;
    for (const bool server : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string{c.name} + (server ? ", as the server" : ", as root"));
            ScratchDirectory scratch;
            const auto started = std::chrono::steady_clock::now();
            const ChildOutcome outcome =
                inChild({[&]() -> std::optional<std::string> {
                             writeMessages(samples::realisticMessages(20, 4));
                             makeTargets();
                             c.make();
                             if (auto why = givenToTheServer()) return why;
                             return server ? asTheServer() : std::nullopt;
                         },
                         {functionKey(2), key('x'), key('x')}});
            if (outcome.skipped) {
                skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
                continue;
            }
            // A FIFO that were opened would hang the survey until someone wrote to it.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
            expectNotStarted(outcome, c.cause);
            EXPECT_TRUE(targetsUntouched()) << "written through a link";
            EXPECT_EQ(outcome.files, c.namesAfter);
            EXPECT_EQ(fs::symlink_status(surveyFileName).type(), c.textsType);
            EXPECT_EQ(fs::symlink_status(sortedFileName).type(), c.sortedType);
            EXPECT_FALSE(fs::exists("server/none"));
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// Scratch files that an earlier run left, of any owner: regular files are replaced by new ones
// of the survey's own, so what is listed is what this survey sorted.
TEST(ScratchFileFaults, StaleFilesAreReplacedNotListed) {
    struct Case {
        const char* name;
        std::function<std::optional<std::string>()> arrange;
    };
    // What sort returned in an earlier run, more lines than this survey will collect.
    const auto staleFiles = [] {
        std::ofstream(sortedFileName) << "STALE\r\nSTALE\r\nSTALE\r\n";
        fs::permissions(sortedFileName, fs::perms(0644));
    };
    const std::vector<Case> cases{
        {"root's stale files, the server's survey",
         [&]() -> std::optional<std::string> {
             if (auto why = givenToTheServer()) return why;
             staleFiles();  // made by root, after the directory was given away
             return asTheServer();
         }},
        {"the server's stale files, root's survey",
         [&]() -> std::optional<std::string> {
             staleFiles();
             return givenToTheServer();
         }},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const ChildOutcome outcome = inChild(
            {[&]() -> std::optional<std::string> {
                 samples::writeDirectory(directoryFileName, {samples::message('B', 'N', "NEW")});
                 return c.arrange();
             },
             {functionKey(2), key('x')}});
        if (outcome.skipped) {
            skipped += std::string{c.name} + ": " + *outcome.skipped + "; ";
            continue;
        }
        EXPECT_EQ(outcome.status, -1) << outcome.report;  // back at the main screen
        EXPECT_EQ(outcome.listRow.substr(0, 6), "NEW   ");
        EXPECT_EQ(outcome.files, std::vector<std::string>{directoryFileName});
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// ---- The survey's lock.

const std::string busyNotice = "Another survey is in progress in this directory - press a key";

// A process of an ordinary user, who may read the directory but not write it, that takes what
// locks it can and keeps them until it is killed: an flock on the directory itself, and one on the
// survey's lock file, which it would make if it could. `taken` says which it got.
struct OrdinaryHolder {
    pid_t pid = -1;
    std::string taken;

    OrdinaryHolder() {
        int ends[2];
        if (::pipe(ends) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(3);
            const int directory = ::open(".", O_RDONLY | O_DIRECTORY);
            const int file = ::open(surveyLockName, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
            std::string got;
            if (directory >= 0 && ::flock(directory, LOCK_EX | LOCK_NB) == 0) got += "directory ";
            if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) == 0) got += "lock file ";
            if (::write(ends[1], got.data(), got.size()) < 0) ::_exit(3);
            ::close(ends[1]);
            ::pause();
            ::_exit(0);
        }
        ::close(ends[1]);
        taken = testing::readAll(ends[0]);
        ::close(ends[0]);
    }
    ~OrdinaryHolder() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        testing::awaitExit(pid);
    }
    OrdinaryHolder(const OrdinaryHolder&) = delete;
    OrdinaryHolder& operator=(const OrdinaryHolder&) = delete;
};

// F2 meets whatever holds a lock in the directory. Another copy's survey (here a lock taken in
// this process and let go at the notice): a notice on the status bar over the main screen, the
// main screen again at a key, and the next F2 lists. An ordinary user who cannot write in the
// directory, holding an flock on the directory and trying for the lock file: nothing of it
// reaches the survey. The program goes on in every case, and no file is left.
TEST(SurveyLock, WhatAnotherHolderDoes) {
    const std::vector<std::string> texts{"ALL", "DX", "WX"};
    const std::string countLine = "Found 3 different fields in current use.";
    {
        SCOPED_TRACE("another copy's survey");
        ScratchDirectory scratch;
        writeMessages(bulletinsTo(texts));
        std::optional<DirectoryLock> holder = lockDirectory(surveyLockName).lock;
        ASSERT_TRUE(holder.has_value());
        EventConsole console({functionKey(2), key('x'), functionKey(2), key('x')});
        console.onWait = [&](std::size_t wait) {
            if (wait == 1) holder.reset();
        };
        const testing::RunOutcome outcome = runScript(console);
        EXPECT_FALSE(outcome.ended) << outcome.end.report;
        const auto& frames = console.frames();
        ASSERT_EQ(frames.size(), 5u);
        for (int row = 1; row < statusRow; ++row) {
            EXPECT_EQ(rowText(frames[1], row), rowText(frames[0], row)) << "row " << row;
        }
        EXPECT_NE(rowText(frames[1], statusRow).find(busyNotice), std::string::npos)
            << rowText(frames[1], statusRow);
        EXPECT_EQ(frames[2], frames[0]) << "not back at the main screen";
        EXPECT_TRUE(rowText(frames[3], 22).starts_with(countLine)) << rowText(frames[3], 22);
        EXPECT_EQ(namesHere(), std::vector<std::string>{directoryFileName});
    }
    if (::geteuid() != 0) GTEST_SKIP() << "the ordinary user's locks need root to arrange";
    {
        SCOPED_TRACE("an ordinary user's locks");
        ScratchDirectory scratch;
        writeMessages(bulletinsTo(texts));
        fs::permissions(".", fs::perms(0755));
        const OrdinaryHolder holder;
        ASSERT_GT(holder.pid, 0);
        // The directory's flock, which earlier kept every survey out, is the user's to take; the
        // lock file is not.
        EXPECT_EQ(holder.taken, "directory ");
        EventConsole console({functionKey(2), key('x')});
        const testing::RunOutcome outcome = runScript(console);
        EXPECT_FALSE(outcome.ended) << outcome.end.report;
        ASSERT_EQ(console.frames().size(), 3u);
        EXPECT_TRUE(rowText(console.frames()[1], 22).starts_with(countLine));
        EXPECT_EQ(namesHere(), std::vector<std::string>{directoryFileName});
    }
}

// The owner of a directory it may write and search but not read surveys it like any other.
TEST(SurveyLock, TheOwnerOfAWriteAndSearchOnlyDirectory) {
    ScratchDirectory scratch;
    const ChildOutcome outcome = inChild(
        {[]() -> std::optional<std::string> {
             samples::writeDirectory(directoryFileName, {samples::message('B', 'N', "NEW")});
             if (auto why = givenToTheServer()) return why;
             fs::permissions(".", fs::perms(0300));
             // The real identity stays root's, to list the directory afterwards.
             if (::setegid(serverUser) != 0 || ::seteuid(serverUser) != 0)
                 return "cannot become the server";
             return std::nullopt;
         },
         {functionKey(2), key('x')}});
    if (outcome.skipped) GTEST_SKIP() << "not arranged here: " << *outcome.skipped;
    EXPECT_EQ(outcome.status, -1) << outcome.report;  // back at the main screen
    EXPECT_EQ(outcome.listRow.substr(0, 6), "NEW   ");
    EXPECT_EQ(outcome.files, std::vector<std::string>{directoryFileName});
}

// ---- The server changes the file while a view reads it.

// The F1 panel of a directory that holds exactly these messages and does not change: what a pass
// that counted just them must show.
TextScreen panelOfUnchanged(const std::vector<MessageRecord>& messages) {
    ScratchDirectory elsewhere;
    writeMessages(messages);
    HeadlessConsole console({functionKey(1)});
    runScript(console);
    return console.frames().at(1);
}

void expectSamePanel(const TextScreen& shown, const TextScreen& expected) {
    for (int row = 3; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(shown, row), rowText(expected, row)) << "row " << row;
    }
}

// The F1 pass reads records 2, 3, ... a block at a time until a read comes back short. The server
// cuts or extends the file while the mark shows record `atRecord`, before that record is taken:
// what the pass has read stays counted, the rest of the block it stands in included, and from the
// next read on it counts what the file holds.
TEST(DirectoryChanges, DuringTheF1Pass) {
    struct Case {
        const char* name;
        std::int64_t atRecord;
        std::int64_t keptMessages;  // the file is cut behind the header and these
        std::int64_t appended;      // messages added at the end
        int trailingBytes;          // of a record cut in the middle
    };
    constexpr std::int64_t block = blockRecords;
    constexpr std::int64_t secondBlock = 2 + block;  // the first record of the second block
    constexpr std::int64_t originalMessages = 2 * block + 10;
    const Case cases[] = {
        {"cut inside the block the pass stands in", secondBlock + 5, block + 3, 0, 100},
        {"cut where the next block starts", secondBlock, block - 10, 0, 0},
        {"cut to the header alone", 4, 0, 0, 0},
        {"cut inside the record about to be read", secondBlock, block, 0, 150},
        {"cut behind the block the pass stands in, then extended", secondBlock + 5, 2 * block, 6,
         0},
        {"extended", 4, originalMessages, 6, 0},
        {"extended by a part of a record only", 4, originalMessages, 0, 193},
    };
    const std::vector<MessageRecord> all = samples::realisticMessages(originalMessages + 6, 5);
    const auto at = [&](std::int64_t index) { return all.begin() + index; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<MessageRecord> original(all.begin(), at(originalMessages));
        writeMessages(original);

        std::vector<MessageRecord> held(all.begin(), at(c.keptMessages));
        held.insert(held.end(), at(originalMessages), at(originalMessages + c.appended));
        const RecordBuffer header = samples::headerRecord();
        const std::string changed = std::string(header.data(), header.size()) + recordBytes(held) +
                                    std::string(static_cast<std::size_t>(c.trailingBytes), 'B');

        EventConsole console({functionKey(1), key('x')});
        MarkCounter marks{analysingNotice};
        console.onPresent = [&](const TextScreen& screen) {
            if (marks.counts(screen) && marks.marks == c.atRecord - 1) {
                std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << changed;
            }
        };
        runScript(console, testing::DirectoryCheck::changedByTest);
        EXPECT_EQ(fileBytes(directoryFileName), changed) << "the program changed the file";

        // The blocks read before the change were counted from the old file, the rest from the new.
        const std::int64_t blocksRead = (c.atRecord - 2 + block - 1) / block;
        const std::int64_t countedBefore = std::min(blocksRead * block, originalMessages);
        std::vector<MessageRecord> expected(original.begin(), original.begin() + countedBefore);
        if (std::ssize(held) > countedBefore) {
            expected.insert(expected.end(), held.begin() + countedBefore, held.end());
        }
        ASSERT_EQ(console.frames().size(), 3u);
        expectSamePanel(console.frames()[1], panelOfUnchanged(expected));
    }
}

TEST(DirectoryChanges, CutWhileTheBrowserShowsARecordBeyondTheNewEnd) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(6, 2);
    writeMessages(messages);
    const std::string cut = fileBytes(directoryFileName).substr(0, 3 * recordLength);
    const std::string right = extendedKey(scanCode::right);
    // End shows record 7, the last one; the file is cut to two messages while it is on show.
    EventConsole console({functionKey(3), extendedKey(scanCode::end), right,
                          extendedKey(scanCode::home), extendedKey(scanCode::end), key('x'),
                          extendedKey(scanCode::left)});
    console.onWait = [&](std::size_t wait) {
        if (wait == 2) std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << cut;
    };
    const testing::RunOutcome outcome = runScript(console, testing::DirectoryCheck::changedByTest);
    EXPECT_EQ(fileBytes(directoryFileName), cut) << "the program changed the file";

    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 7u);
    // Right at the last record: a tone and nothing else, the old record stays on show.
    EXPECT_EQ(frames[3], frames[2]);
    // Home reads record 2 afresh: it is still there.
    EXPECT_EQ(frames[4], frames[1]);
    // End reads record 7 again: nothing is left of it, and the panel stays blank under the help.
    TextScreen blank = frames[1];
    for (int row = 4; row <= 23; ++row) {
        for (int column = 1; column <= screenColumns; ++column) cellAt(blank, row, column) = Cell{};
    }
    EXPECT_EQ(frames[5].cells, blank.cells);
    EXPECT_EQ(frames[6], frames[5]) << "a key that moves nowhere changed the screen";
    // The next change of record meets the end of the file: the program ends normally.
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.end.status, 0);
    EXPECT_EQ(outcome.end.report, "");
    EXPECT_EQ(console.tones(), 1);
}

// Texts that every sort puts in the same order, whatever the locale.
std::vector<std::string> letterTexts(int count, char first) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(std::string(3, static_cast<char>(first + i)));
    }
    return texts;
}

// The texts of a survey page in reading order.
std::vector<std::string> listedTexts(const TextScreen& screen) {
    std::vector<std::string> texts;
    for (int row = 7; row <= 16; ++row) {
        std::istringstream words(rowText(screen, row));
        for (std::string word; words >> word;) texts.push_back(word);
    }
    return texts;
}

// The survey takes the file's length once, before its pass: what the server adds before F2 is
// surveyed, what it adds during the pass is not.
TEST(DirectoryChanges, AppendedBeforeOrDuringTheF2Pass) {
    struct Case {
        const char* name;
        bool duringThePass;
    };
    for (const Case c : {Case{"between start-up and F2", false}, Case{"during the pass", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<std::string> before = letterTexts(4, 'K');
        const std::vector<std::string> added = letterTexts(5, 'A');
        writeMessages(bulletinsTo(before));
        const auto append = [&] { samples::appendRecords(directoryFileName, bulletinsTo(added)); };
        EventConsole console({functionKey(2), key('x')});
        if (c.duringThePass) {
            MarkCounter marks{readingNotice};
            console.onPresent = [&, marks](const TextScreen& screen) mutable {
                if (marks.counts(screen) && marks.marks == 1) append();
            };
        } else {
            console.onWait = [&](std::size_t wait) {
                if (wait == 0) append();
            };
        }
        const std::string expectedFile = [&] {
            ScratchDirectory elsewhere;
            writeMessages(bulletinsTo(before));
            samples::appendRecords(directoryFileName, bulletinsTo(added));
            return fileBytes(directoryFileName);
        }();
        runScript(console, testing::DirectoryCheck::changedByTest);
        EXPECT_EQ(fileBytes(directoryFileName), expectedFile) << "the program changed the file";

        std::vector<std::string> surveyed = before;
        if (!c.duringThePass) surveyed.insert(surveyed.end(), added.begin(), added.end());
        std::sort(surveyed.begin(), surveyed.end());
        ASSERT_EQ(console.frames().size(), 3u);
        const TextScreen& listing = console.frames()[1];
        EXPECT_EQ(listedTexts(listing), surveyed);
        const std::string countLine = "Found" + numberText(static_cast<float>(surveyed.size())) +
                                      " different fields in current use.";
        EXPECT_EQ(rowText(listing, 22).substr(0, countLine.size()), countLine);
    }
}

// The screens on show at each wait for a key, in a directory the test has set up, while
// `atWait` plays the server.
std::vector<TextScreen> screensAtWaits(const std::vector<std::string>& keys,
                                       const std::function<void(std::size_t)>& atWait) {
    EventConsole console(keys);
    console.onWait = atWait;
    runScript(console, testing::DirectoryCheck::changedByTest);
    return console.frames();
}

std::vector<TextScreen> screensOfEveryView(const std::vector<MessageRecord>& messages) {
    ScratchDirectory elsewhere;
    writeMessages(messages);
    return screensAtWaits(everyViewOnce, [](std::size_t) {});
}

void expectSameBelowTheHeader(const TextScreen& shown, const TextScreen& expected) {
    for (int row = 3; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(shown, row), rowText(expected, row)) << "row " << row;
    }
}

// F1, F2 and F3 each open the index afresh: missing, it is an empty directory; once the server
// has made it, the next view shows what it holds.
TEST(MissingIndex, EveryViewSeesItOnceTheServerHasMadeIt) {
    const std::vector<MessageRecord> messages = samples::realisticMessages(12, 3);
    const std::vector<TextScreen> empty = screensOfEveryView({});
    const std::vector<TextScreen> full = screensOfEveryView(messages);
    ScratchDirectory scratch;
    std::vector<std::string> keys = everyViewOnce;
    keys.pop_back();  // back at the main screen, the server makes the index
    keys.insert(keys.end(), everyViewOnce.begin(), everyViewOnce.end());
    const std::size_t made = everyViewOnce.size() - 1;
    const std::vector<TextScreen> shown = screensAtWaits(keys, [&](std::size_t wait) {
        if (wait > made) return;
        EXPECT_FALSE(fs::exists(directoryFileName)) << "the program created the index";
        if (wait == made) writeMessages(messages);
    });
    ASSERT_EQ(shown.size(), keys.size());
    EXPECT_EQ(rowText(shown[0], 2).substr(70, 3), " 0 ");
    for (const std::size_t view : {1u, 3u, 5u}) {
        SCOPED_TRACE(view);
        expectSameBelowTheHeader(shown[view], empty[view]);
        expectSameBelowTheHeader(shown[made + view], full[view]);
    }
    EXPECT_TRUE(rowText(shown[3], 22).starts_with("Found 0 different fields in current use."));
}

// ---- The real program on a real terminal.

struct View {
    const char* name;
    std::vector<std::string> keys;  // from the main screen
    std::string shows;              // a text on the screen once the view is there
};

TEST(TerminalFaults, ResizeAndEndingSignalsInEveryView) {
    if (!testing::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    const std::vector<View> views{
        {"main screen", {}, std::string{testing::mainMenu}},
        {"F1 panel", {"F1"}, "Hit a key to continue"},
        {"F2 page", {"F2"}, "Hit a key to continue"},
        {"F3 browser", {"F3"}, "Msg+1"},
    };
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const View& view : views) {
        for (const int signal : signals) {
            SCOPED_TRACE(::testing::Message() << view.name << ", " << strsignal(signal));
            ScratchDirectory scratch;
            // More different texts than a survey page holds, so that F2 stops at its first page.
            std::vector<std::string> texts;
            for (int i = 0; i < 60; ++i) texts.push_back("T" + std::to_string(100 + i));
            writeMessages(bulletinsTo(texts));
            const std::string directory = fileBytes(directoryFileName);

            testing::TmuxSession tmux;
            ASSERT_TRUE(testing::startSession(tmux, scratch.path(), testing::wrappedProgram()));
            ASSERT_TRUE(testing::waitForText(tmux, testing::mainMenu));
            if (!view.keys.empty()) testing::sendKeys(tmux, view.keys);
            ASSERT_TRUE(testing::waitForText(tmux, view.shows));
            const std::vector<std::string> shown = testing::capturePane(tmux);

            testing::resizeWindow(tmux, 79, 24);
            EXPECT_TRUE(testing::waitForText(tmux, "VESK needs a terminal of at least 80 x 24"));
            testing::resizeWindow(tmux, 80, 25);
            EXPECT_TRUE(testing::waitForRows(tmux, shown)) << "the view did not come back whole";

            const int pid = std::stoi(fileBytes(scratch.path() / "vesk.pid"));
            ASSERT_EQ(::kill(pid, signal), 0);
            EXPECT_EQ(testing::waitForExit(tmux), 128 + signal);
            testing::expectModesRestored(scratch.path());
            EXPECT_EQ(paneFormat(tmux, "#{alternate_on}"), "0") << "left on the alternate screen";
            EXPECT_EQ(fileBytes(scratch.path() / directoryFileName), directory);
        }
    }
}

}  // namespace
}  // namespace vesk
