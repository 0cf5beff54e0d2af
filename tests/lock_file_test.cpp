#include "system/lock_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "processes.hpp"
#include "scratch_directory.hpp"
#include "system/program_end.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

const std::string lockName = "scratch.lck";
constexpr uid_t otherUser = 65534;

struct stat statusOf(const std::string& name) {
    struct stat status {};
    ::lstat(name.c_str(), &status);
    return status;
}

// A file that only this user may open, as the lock file must be.
void makeOwnFile(const std::string& name) {
    std::ofstream(name).put('x');
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write);
}

// One holder at a time, this process's own second attempt included; the holder removes the file
// as it lets go, and the next one makes it afresh.
TEST(LockDirectory, OneHolderAtATimeAndNothingLeftAfter) {
    testing::ScratchDirectory scratch;
    {
        std::optional<DirectoryLock> held = lockDirectory(lockName).lock;
        ASSERT_TRUE(held.has_value());
        const struct stat status = statusOf(lockName);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600u);
        EXPECT_FALSE(lockDirectory(lockName).lock.has_value()) << "a second holder";
    }
    EXPECT_FALSE(fs::exists(lockName)) << "the file was left behind";
    EXPECT_TRUE(lockDirectory(lockName).lock.has_value());
}

// A file left by an earlier run that ended without letting go is of the same kind: it is taken.
TEST(LockDirectory, AnEarlierRunsFileIsTaken) {
    testing::ScratchDirectory scratch;
    makeOwnFile(lockName);
    {
        const std::optional<DirectoryLock> held = lockDirectory(lockName).lock;
        EXPECT_TRUE(held.has_value());
    }
    EXPECT_FALSE(fs::exists(lockName));
}

// What anyone else could open, or is not the one file it seems, is never locked: it is refused,
// with the cause, and left as it is.
TEST(LockDirectory, WhatOthersCouldHoldIsRefusedAndLeftAlone) {
    const struct {
        const char* name;
        std::function<std::optional<std::string>()> make;
        std::string cause;
    } cases[] = {
        {"a link to a file of ours",
         [] {
             makeOwnFile("target");
             fs::create_symlink("target", lockName);
             return std::nullopt;
         },
         "not a regular file"},
        {"a FIFO",
         [] {
             ::mkfifo(lockName.c_str(), 0600);
             return std::nullopt;
         },
         "not a regular file"},
        {"a directory",
         [] {
             fs::create_directory(lockName);
             return std::nullopt;
         },
         "not a regular file"},
        {"a second name of a file of ours",
         [] {
             makeOwnFile("target");
             fs::create_hard_link("target", lockName);
             return std::nullopt;
         },
         "more than one name"},
        {"readable by everyone",
         [] {
             std::ofstream(lockName).put('x');
             fs::permissions(lockName, fs::perms(0644));
             return std::nullopt;
         },
         "open to other users"},
        {"another user's",
         []() -> std::optional<std::string> {
             if (::geteuid() != 0) return "not root";
             makeOwnFile(lockName);
             if (::chown(lockName.c_str(), otherUser, otherUser) != 0) return "cannot chown";
             return std::nullopt;
         },
         "owned by another user"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDirectory scratch;
        if (const auto why = c.make()) {
            skipped += std::string{c.name} + ": " + *why + "; ";
            continue;
        }
        const struct stat before = statusOf(lockName);
        const LockAttempt attempt = lockDirectory(lockName);
        EXPECT_FALSE(attempt.lock.has_value());
        EXPECT_EQ(attempt.refusal, lockName + ": " + c.cause);
        const struct stat after = statusOf(lockName);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    if (!skipped.empty()) GTEST_SKIP() << "not arranged here: " << skipped;
}

// Runs `work` in a child as the other user, with the saved identity kept for nothing; its exit
// status comes back.
int asOtherUser(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(otherUser, otherUser, otherUser) != 0 ||
            ::setresuid(otherUser, otherUser, otherUser) != 0) {
            ::_exit(99);
        }
        ::_exit(work());
    }
    return testing::awaitExit(child);
}

// 0 held, 1 held by another, 2 refused.
int lockStatus() {
    const LockAttempt attempt = lockDirectory(lockName);
    if (!attempt.refusal.empty()) return 2;
    return attempt.lock.has_value() ? 0 : 1;
}

// Root surveys the server's directory: the file becomes the server's, so that the server's user
// takes the lock in turn; and the owner of a directory it may write and search but not read takes
// it as well. A user who may not write there can neither make nor open the file.
TEST(LockDirectory, TheDirectorysOwnerAndRootOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    testing::ScratchDirectory scratch;
    ASSERT_EQ(::chown(".", otherUser, otherUser), 0);
    fs::permissions(".", fs::perms(0755));
    {
        const std::optional<DirectoryLock> held = lockDirectory(lockName).lock;
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(statusOf(lockName).st_uid, otherUser);
        EXPECT_EQ(asOtherUser(lockStatus), 1) << "the owner did not see it held";
    }
    EXPECT_EQ(asOtherUser(lockStatus), 0);
    fs::permissions(".", fs::perms(0300));
    EXPECT_EQ(asOtherUser(lockStatus), 0) << "a write-and-search-only directory";
    EXPECT_FALSE(fs::exists(lockName));

    // Root's directory again: the other user may read it, not write it.
    fs::permissions(".", fs::perms(0755));
    ASSERT_EQ(::chown(".", 0, 0), 0);
    EXPECT_EQ(asOtherUser(lockStatus), 2) << "made in a directory it may not write";
    const std::optional<DirectoryLock> held = lockDirectory(lockName).lock;
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(asOtherUser(lockStatus), 2) << "opened root's";
}

}  // namespace
}  // namespace vesk
