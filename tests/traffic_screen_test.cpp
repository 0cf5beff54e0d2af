// F5 on the main screen, in-process: the chart and the lists of a directory whose traffic is
// known, the keys between the pages, ESC during the pass (one thread's or the workers') and on the
// pages, the main screen the same before and after, and the pages of a pass in shares the same as
// one thread's.
#include "views/traffic_screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "headless/headless_console.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "traffic_fixture.hpp"

namespace vesk {
namespace {

using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

const std::string pageDown = extendedKey(scanCode::pageDown);
const std::string pageUp = extendedKey(scanCode::pageUp);

// Rows `first` to `last` of a screen, each its 80 cells in code page 437.
std::vector<std::string> rowsOf(const TextScreen& screen, int first, int last) {
    std::vector<std::string> rows;
    for (int row = first; row <= last; ++row) rows.push_back(rowText(screen, row));
    return rows;
}

std::string trimmed(std::string row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(TrafficScreen, TheChartOfDaysBarByBarAndTheKeysBetweenThePages) {
    ScratchDirectory scratch;
    testing::writeTrafficFixture();
    HeadlessConsole console({functionKey(5), pageDown, pageDown, pageDown, pageDown, pageUp,
                             key('m'), key('d'), escape});
    EXPECT_FALSE(runScript(console).ended);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(rowsOf(frames[1], 5, 23), testing::expectedDayChart());
    EXPECT_EQ(trimmed(rowText(frames[1], 25)),
              "       [PgDn] Next  [PgUp] Back  [D] Days  [M] Months  [ESC] Main screen");
    EXPECT_EQ(trimmed(rowText(frames[2], 5)),
              "  The ten busiest senders                                          Page 2 of 4");
    EXPECT_EQ(trimmed(rowText(frames[2], 7)), "  From     Messages         Bytes");
    EXPECT_EQ(trimmed(rowText(frames[2], 8)),
              "  W1AW           50         5,000 " + std::string(45, '\xDB'));
    EXPECT_EQ(trimmed(rowText(frames[2], 9)),
              "  N0ABC          46         4,600 " + std::string(41, '\xDB'));
    EXPECT_EQ(trimmed(rowText(frames[2], 10)), "");
    EXPECT_EQ(trimmed(rowText(frames[3], 8)).substr(0, 52),
              "  WW                                              96");
    EXPECT_EQ(trimmed(rowText(frames[4], 5)).substr(0, 28), "  The ten busiest recipients");
    EXPECT_EQ(frames[5], frames[4]);  // PgDn on the last page: nothing new
    EXPECT_EQ(frames[6], frames[3]);  // PgUp
    // Months: the busiest of the 30 is October, its 50 messages the whole height.
    EXPECT_EQ(trimmed(rowText(frames[7], 5)).substr(0, 38),
              "  Messages a month, 2024-07 to 2026-12");
    EXPECT_EQ(trimmed(rowText(frames[7], 7)).substr(0, 11), "       50 \xB3");
    EXPECT_EQ(frames[8], frames[1]);  // d: the days again
    EXPECT_EQ(frames[9], frames[0]);  // ESC: the main screen, drawn afresh
}

// ESC typed while the pass runs leaves it at the next look at the keys, for the main screen.
TEST(TrafficScreen, EscapeLeavesThePass) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, samples::realisticMessages(20000, 3));
    HeadlessConsole console({functionKey(5), escape});
    EXPECT_FALSE(runScript(console).ended);
    ASSERT_EQ(console.frames().size(), 2u);
    EXPECT_EQ(console.frames()[1], console.frames()[0]);
    EXPECT_GT(console.presents(), 4096);
}

// A directory of enough blocks that workers count it in shares.
void writeSharedDirectory() {
    samples::writeDirectory(directoryFileName, samples::realisticMessages(60000, 5));
}

// Counted in shares or by one thread alone, every page of F5 is the same, cell for cell.
TEST(TrafficScreen, SharesDrawTheSamePagesAsOneThread) {
    ScratchDirectory scratch;
    writeSharedDirectory();
    const auto pagesWith = [](int workers) {
        // Pressed once the clock moves on, at the first page: during the pass a key is dropped.
        HeadlessConsole console;
        console.addKeysAt(std::chrono::milliseconds{1},
                          {pageDown, pageDown, pageDown, key('m'), escape});
        Display display{TextScreen{}, console};
        runTraffic(display, workers);
        return console.frames();
    };
    const std::vector<TextScreen> alone = pagesWith(0);
    ASSERT_EQ(alone.size(), 5u);
    for (const int workers : {2, 3, 4}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(pagesWith(workers), alone);
    }
}

// ESC typed before the pass in shares: the first look at the keys takes it, the workers stop, and
// F5 hands back without a page.
TEST(TrafficScreen, EscapeLeavesThePassInShares) {
    ScratchDirectory scratch;
    writeSharedDirectory();
    HeadlessConsole console({escape}, HeadlessConsole::AfterScript::escape);
    Display display{TextScreen{}, console};
    runTraffic(display, 4);
    EXPECT_TRUE(console.frames().empty());
    EXPECT_EQ(console.keysLeft(), 0);
    EXPECT_GE(console.presents(), 1);  // the progress mark, before the look
}

}  // namespace
}  // namespace vesk
