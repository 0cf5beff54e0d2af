// F5 on a real terminal (tmux): the chart of days read back cell for cell at 80x25 and at 80x24,
// in a UTF-8 locale with the block glyphs and without one with their ASCII stand-ins; then ESC
// back to the main screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cp437.hpp"
#include "program_harness.hpp"
#include "tmux_session.hpp"
#include "traffic_fixture.hpp"

namespace vesk {
namespace {

using namespace testing;

std::string trimmed(const std::string& row) {
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The chart's rows as capture-pane gives them: the glyphs in UTF-8, or their ASCII stand-ins.
std::vector<std::string> expectedPane(bool utf8) {
    std::vector<std::string> rows;
    for (const std::string& row : expectedDayChart()) {
        std::string shown;
        for (const char code : row) {
            const auto value = static_cast<std::uint8_t>(code);
            shown += utf8 ? cp437Utf8(value) : std::string(1, cp437Ascii(value));
        }
        rows.push_back(trimmed(shown));
    }
    return rows;
}

// Rows 5 to 23 of the pane: on 24 rows too, where the blank row 24 is the one left out.
std::vector<std::string> chartOnShow(const TmuxSession& session,
                                     const std::vector<std::string>& expected) {
    std::vector<std::string> rows;
    pollUntil(tmuxPatience, [&] {
        const std::vector<std::string> pane = capturePane(session);
        if (pane.size() < 23) return false;
        rows.assign(pane.begin() + 4, pane.begin() + 23);
        return rows == expected;
    });
    return rows;
}

TEST(TrafficTerminal, TheBarsOfTheDaysCellForCellAtEitherHeightAndInAscii) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    writeTrafficFixture();
    struct Case {
        const char* name;
        int rows;
        bool utf8;
    };
    for (const Case& c : {Case{"80x25", 25, true}, Case{"80x24", 24, true},
                          Case{"80x25 without UTF-8", 25, false}}) {
        SCOPED_TRACE(c.name);
        const std::string command =
            (c.utf8 ? std::string{} : std::string{"LANG=C LC_ALL=C "}) + shellQuoted(VESK_BINARY);
        TmuxSession session;
        ASSERT_TRUE(startSession(session, scratch.path(), command, {}, WindowSize{80, c.rows}));
        ASSERT_TRUE(waitForText(session, mainMenu));
        const std::vector<std::string> mainScreen = capturePane(session);
        sendKeys(session, {"F5"});
        const std::vector<std::string> expected = expectedPane(c.utf8);
        EXPECT_EQ(chartOnShow(session, expected), expected);
        EXPECT_EQ(trimmed(capturePane(session).back()),
                  "       [PgDn] Next  [PgUp] Back  [D] Days  [M] Months  [ESC] Main screen");
        sendKeys(session, {"Escape"});
        EXPECT_TRUE(waitForRows(session, mainScreen));
        leaveProgram(session);
        EXPECT_EQ(waitForExit(session), 0);
    }
}

}  // namespace
}  // namespace vesk
