// The F2 survey when its scratch files meet faults: a directory that turns read-only or fills up,
// few file handles, an unforeseen exception, and a directory that another user controls, where
// what is not a regular file of the program's own is refused and left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/survey_files.hpp"
#include "bulletins.hpp"
#include "child_process.hpp"
#include "directory/message_directory.hpp"
#include "fault_child.hpp"
#include "program/program.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"
#include "views/to_field_survey.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing::faults;
using testing::bulletinsTo;
using testing::fileBytes;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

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

}  // namespace
}  // namespace vesk
