// Every screen of a whole run on one fixed directory, against fingerprints of the screens as the
// program drew them when it still read one record at a time. The directory spans several blocks of
// the passes and ends in a piece of a record, and its survey fills several pages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "directory/message_directory.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "terminal/console.hpp"

namespace vesk {
namespace {

using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

constexpr int localGroups = 300;
constexpr int trailingBytes = 97;
constexpr int messages = 3 * blockRecords + 20;

std::string key(char c) {
    return std::string(1, c);
}

// FNV-1a over the cells of every screen the run waited on, in order.
std::uint64_t fingerprint(const std::vector<TextScreen>& frames) {
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (const TextScreen& frame : frames) {
        for (const ScreenRow& row : frame.cells) {
            for (const Cell& cell : row) {
                mix(cell.character);
                mix(cell.foreground);
                mix(cell.background);
            }
        }
    }
    return hash;
}

std::string hexText(std::uint64_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << std::setw(16) << std::setfill('0') << value;
    return text.str();
}

// Keeps, besides the screens waited on, those flushed after the last wait: the exit screen.
struct ScreenRecorder : HeadlessConsole {
    using HeadlessConsole::HeadlessConsole;

    std::vector<TextScreen> sinceLastWait;

    void flush(const TextScreen& screen) override {
        HeadlessConsole::flush(screen);
        sinceLastWait.push_back(screen);
    }
    std::string waitKey() override {
        sinceLastWait.clear();
        return HeadlessConsole::waitKey();
    }
    std::vector<TextScreen> screens() const {
        std::vector<TextScreen> all = frames();
        all.insert(all.end(), sinceLastWait.begin(), sinceLastWait.end());
        return all;
    }
};

struct Scenario {
    const char* name;
    std::vector<std::string> keys;
    std::size_t screens;
    std::uint64_t fingerprint;
};

std::vector<Scenario> scenarios() {
    const std::string more = key('x');
    const std::string escape = key('\x1b');
    std::vector<std::string> surveyPages{functionKey(2)};
    surveyPages.insert(surveyPages.end(), 8, more);
    return {
        {"start-up", {}, 1, 0x0f9c000ae801b1faull},
        {"statistics", {functionKey(1), more}, 3, 0xd2d25b0c63f58c86ull},
        {"survey pages", surveyPages, 10, 0x36c1cfdf04dabd9bull},
        {"survey left at its second page",
         {functionKey(2), more, escape},
         4,
         0xf37ad11b9cfd1186ull},
        {"browser",
         {functionKey(3), extendedKey(scanCode::right), extendedKey(scanCode::right),
          extendedKey(scanCode::down), extendedKey(scanCode::end), extendedKey(scanCode::left),
          extendedKey(scanCode::up), extendedKey(scanCode::home), extendedKey(scanCode::left),
          escape},
         11,
         0xba271fd2b4959325ull},
        {"exit screen", {escape}, 31, 0x0dae509942f18a12ull},
    };
}

TEST(KnownScreens, AWholeRunOnADirectoryOfSeveralBlocks) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName,
                            samples::realisticMessages(messages, 11, localGroups), trailingBytes);
    // The survey's order is the system sort's in the C locale.
    ::setenv("LC_ALL", "C", 1);
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        ScreenRecorder console(scenario.keys);
        runScript(console);
        const std::vector<TextScreen> screens = console.screens();
        EXPECT_EQ(screens.size(), scenario.screens);
        EXPECT_EQ(hexText(fingerprint(screens)), hexText(scenario.fingerprint));
    }
}

}  // namespace
}  // namespace vesk
