#include "program_harness.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "program/program.hpp"

namespace vesk::testing {

namespace fs = std::filesystem;

namespace {

RunOutcome runToTheEnd(HeadlessConsole& console) {
    try {
        return RunOutcome{true, runProgram(console)};
    } catch (const ScriptEnded&) {
        return RunOutcome{};
    }
}

}  // namespace

namespace {

// The directory as far as a test can tell it apart: its bytes, or for a large (sparse) file its
// size and modification time, which reading gigabytes would only slow down.
std::string directoryPrint(const fs::path& directory) {
    std::error_code ignored;
    if (!fs::is_regular_file(directory, ignored)) return "absent";
    constexpr std::uintmax_t readableSize = 64u << 20;
    const std::uintmax_t size = fs::file_size(directory, ignored);
    if (size <= readableSize) return fileBytes(directory);
    const auto stamp = fs::last_write_time(directory, ignored).time_since_epoch().count();
    return std::to_string(size) + " bytes, written " + std::to_string(stamp);
}

}  // namespace

RunOutcome runScript(HeadlessConsole& console, DirectoryCheck check) {
    const fs::path directory = "dirmes.sys";
    const std::string before = directoryPrint(directory);
    RunOutcome outcome = runToTheEnd(console);
    if (check == DirectoryCheck::unchanged && before != "absent") {
        EXPECT_EQ(directoryPrint(directory), before) << "the run changed dirmes.sys";
    }
    return outcome;
}

std::string functionKey(int number) {
    return extendedKey(scanCode::f1 + number - 1);
}

const std::string enter(1, '\r');

}  // namespace vesk::testing
