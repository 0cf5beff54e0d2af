// Start-up faults: a directory file that cannot be opened or read, arranged in a child process
// where it needs privileges, and a missing directory file, read as an empty one and never made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bulletins.hpp"
#include "directory/message_directory.hpp"
#include "fault_child.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing::faults;
using testing::functionKey;
using testing::ScratchDirectory;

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

}  // namespace
}  // namespace vesk
