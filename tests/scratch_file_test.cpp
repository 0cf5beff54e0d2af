#include "system/scratch_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "scratch_directory.hpp"
#include "system/program_end.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const char* name) {
    struct stat status {};
    return ::lstat(name, &status) == 0 ? status.st_ino : 0;
}

// What was there before is gone and the handle is a new, empty file of that name; a regular file
// of another content is replaced, not emptied in place, so a second name for it keeps its bytes.
TEST(CreateScratchFile, MakesANewRegularFile) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier file" : "no file");
        testing::ScratchDirectory scratch;
        ino_t old = 0;
        if (earlier) {
            std::ofstream("scratch") << "old lines\r\n";
            fs::create_hard_link("scratch", "second name");
            old = inodeOf("scratch");
        }
        std::string refusal;
        FileHandle file = createScratchFile("scratch", refusal);
        ASSERT_TRUE(file.isOpen()) << refusal;
        EXPECT_NE(inodeOf("scratch"), old);
        EXPECT_EQ(fs::file_size("scratch"), 0u);
        ASSERT_TRUE(writeAll(file.get(), "new\r\n"));
        EXPECT_EQ(testing::fileBytes("scratch"), "new\r\n");
        if (earlier) {
            EXPECT_EQ(testing::fileBytes("second name"), "old lines\r\n");
        }
        // Readable through the same handle, for whoever it is handed to.
        char back[5] = {};
        EXPECT_EQ(readAll(file.get(), back, sizeof back, 0), 5);
    }
}

// Under a umask that lets everyone in, no other user may add to the file or cut it; under one that
// shuts its owner out, the owner may still read and write it.
TEST(CreateScratchFile, IsTheOwnersAloneWhateverTheUmask) {
    for (const mode_t mask : {0000u, 0022u, 0077u, 0277u, 0777u}) {
        SCOPED_TRACE(mask);
        testing::ScratchDirectory scratch;
        const mode_t previous = ::umask(mask);
        std::string refusal;
        FileHandle file = createScratchFile("scratch", refusal);
        ::umask(previous);
        struct stat status {};
        ASSERT_EQ(::stat("scratch", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
}

TEST(CreateScratchFile, WhatIsNotARegularFileIsLeftAndRefused) {
    const struct {
        const char* name;
        std::function<void()> make;
        fs::file_type type;
    } cases[] = {
        {"a link to a file",
         [] {
             std::ofstream("target") << "keep";
             fs::create_symlink("target", "scratch");
         },
         fs::file_type::symlink},
        {"a dangling link", [] { fs::create_symlink("nowhere", "scratch"); },
         fs::file_type::symlink},
        {"a FIFO", [] { ::mkfifo("scratch", 0600); }, fs::file_type::fifo},
        {"a directory", [] { fs::create_directory("scratch"); }, fs::file_type::directory},
        {"a device", [] { ::mknod("scratch", S_IFCHR | 0600, ::makedev(1, 3)); },
         fs::file_type::character},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScratchDirectory scratch;
        c.make();
        if (fs::symlink_status("scratch").type() != c.type) GTEST_SKIP() << "cannot make it here";
        std::string refusal;
        EXPECT_FALSE(createScratchFile("scratch", refusal).isOpen());
        EXPECT_EQ(refusal, "scratch: not a regular file");
        EXPECT_EQ(fs::symlink_status("scratch").type(), c.type);
        EXPECT_FALSE(fs::exists("nowhere"));
        if (fs::exists("target")) {
            EXPECT_EQ(testing::fileBytes("target"), "keep");
        }
    }
}

}  // namespace
}  // namespace vesk
