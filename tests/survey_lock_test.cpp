// The survey's lock: another copy's survey, and an ordinary user holding what locks they can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "analysis/survey_files.hpp"
#include "bulletins.hpp"
#include "directory/message_directory.hpp"
#include "fault_child.hpp"
#include "processes.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/lock_file.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing::faults;
using testing::bulletinsTo;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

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

}  // namespace
}  // namespace vesk
