// The F1 statistics end to end: the real program on a real terminal (tmux), its panel read back
// and checked against totals taken straight from the file's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "expected_panel.hpp"
#include "model/cp437.hpp"
#include "model/number_text.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "tmux_session.hpp"
#include "views/statistics_panel.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

using namespace testing;

std::int32_t littleEndian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return static_cast<std::int32_t>(value);
}

// Every complete record after the header: type at offset 0, status at 1, size at 6, the "@ BBS"
// field of 41 bytes at 21, whose text ends at its first NUL.
AnalysisCounters totalsOf(const std::string& bytes) {
    AnalysisCounters t{};
    for (std::size_t start = recordLength; start + recordLength <= bytes.size();
         start += recordLength) {
        const std::string_view record{bytes.data() + start, recordLength};
        t.typeB += record[0] == 'B' ? 1.0f : 0.0f;
        t.typeP += record[0] == 'P' ? 1.0f : 0.0f;
        t.statusDollar += record[1] == '$' ? 1.0f : 0.0f;
        t.statusF += record[1] == 'F' ? 1.0f : 0.0f;
        t.statusX += record[1] == 'X' ? 1.0f : 0.0f;
        t.statusY += record[1] == 'Y' ? 1.0f : 0.0f;
        t.statusA += record[1] == 'A' ? 1.0f : 0.0f;
        t.statusK += record[1] == 'K' ? 1.0f : 0.0f;
        t.totalSize += static_cast<float>(littleEndian32(record.substr(6, 4)));
        const std::string_view field = record.substr(21, 41);
        const std::string_view atBbs = field.substr(0, field.find('\0'));
        t.atEu += atBbs == "EU" ? 1.0f : 0.0f;
        t.atWw += atBbs == "WW" ? 1.0f : 0.0f;
    }
    return t;
}

// The panel's rows as capture-pane gives them: UTF-8, trailing blanks dropped; then the rows down
// to the prompt on row 25.
std::vector<std::string> expectedPane(const AnalysisCounters& counters) {
    std::vector<std::string> rows;
    for (const std::string& row : expectedPanel(counters)) {
        const std::string text = cp437Utf8(row);
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    rows.insert(rows.end(), 24 - panelBottom, "");
    rows.push_back("   " + std::string{continuePrompt});
    return rows;
}

// Rows 5 to 25 once they show `expected`, or as they stand when patience runs out.
std::vector<std::string> panelOnShow(const TmuxSession& session,
                                     const std::vector<std::string>& expected) {
    const auto deadline = std::chrono::steady_clock::now() + tmuxPatience;
    std::vector<std::string> rows;
    do {
        const std::vector<std::string> pane = capturePane(session);
        if (pane.size() >= static_cast<std::size_t>(panelTop - 1))
            rows.assign(pane.begin() + panelTop - 1, pane.end());
        if (rows == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return rows;
}

TEST(AnalysisTerminal, PanelShowsTheTotalsOfAGeneratedDirectory) {
    if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(6000, 5), 120);
    const AnalysisCounters totals = totalsOf(fileBytes("dirmes.sys"));
    const std::vector<std::string> expected = expectedPane(totals);

    TmuxSession session;
    ASSERT_TRUE(startSession(session, scratch.path(), shellQuoted(VESK_BINARY)));
    ASSERT_TRUE(waitForText(session, mainMenu));
    sendKeys(session, {"F1"});
    EXPECT_EQ(panelOnShow(session, expected), expected);

    leaveProgram(session);
    EXPECT_EQ(waitForExit(session), 0);
}

}  // namespace
}  // namespace vesk
