/*
 * Checks that removing a file either leaves no file behind or ends the program with a status and a
 * report that names the file and the system's reason.
 */
#include "system/file_removal.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scratch_directory.hpp"
#include "system/program_end.hpp"

namespace vesk {
namespace {

TEST(RemoveFile, DeletesOrReports) {
    testing::ScratchDirectory scratch;
    std::ofstream("present").put('x');
    removeFile("present");
    EXPECT_FALSE(std::filesystem::exists("present"));

    const ProgramEnd absent = testing::endOf([] { removeFile("absent"); });
    EXPECT_EQ(absent.status, 53);
    EXPECT_TRUE(absent.report.ends_with("vesk: absent: No such file or directory\n"));

    // A directory exists but cannot be unlinked, so the status differs: 75, not 53.
    std::filesystem::create_directory("folder");
    const ProgramEnd folder = testing::endOf([] { removeFile("folder"); });
    EXPECT_EQ(folder.status, 75);
    EXPECT_TRUE(folder.report.ends_with("vesk: folder: Is a directory\n")) << folder.report;
}

}  // namespace
}  // namespace vesk
