/*
 * Gives a test a temporary current directory and checks on files and run-time reports. The current
 * directory belongs to the whole process, so the constructor remembers the old one and the
 * destructor goes back to it before deleting.
 */
#include "scratch_directory.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace vesk::testing {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() : previous_(fs::current_path()) {
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string pattern = (fs::temp_directory_path() / "vesk-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    // Tests may leave it read-only; give the owner the rights back before removing it.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        // Removing an entry needs write permission on the directory that holds it, not on the
        // entry, so only directories are changed.
        if (entry.is_directory(ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void expectReport(const ProgramEnd& end, int code, std::string_view message,
                  std::string_view cause) {
    EXPECT_EQ(end.status, code);
    const std::regex form("\n" + std::string{message} +
                          " in module VESK     at address [0-9A-F]{4}:[0-9A-F]{4}\n");
    // The report begins with a line end, so the search starts at index 1 to find the one that
    // closes the first line.
    const std::size_t lineEnd = end.report.find('\n', 1);
    ASSERT_NE(lineEnd, std::string::npos) << end.report;
    EXPECT_TRUE(std::regex_match(end.report.substr(0, lineEnd + 1), form)) << end.report;
    const std::string second = cause.empty() ? "" : "vesk: " + std::string{cause} + "\n";
    // An empty cause makes the expected rest empty, so an unexpected second line fails here.
    EXPECT_EQ(end.report.substr(lineEnd + 1), second) << end.report;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace vesk::testing
