// The F1 results panel and the command around it as the whole program runs it.
#include "views/statistics_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "count_cases.hpp"
#include "expected_panel.hpp"
#include "model/number_text.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

using testing::CountCase;
using testing::countCases;
using testing::expectedCounters;
using testing::expectedPanel;
using testing::functionKey;
using testing::panelBottom;
using testing::panelTop;
using testing::recordsOf;
using testing::runScript;
using testing::ScratchDirectory;

// Rows are compared at full width with trailing blanks kept, so an empty row equals 80 spaces and
// not an empty string.
const std::string blankRow(80, ' ');
// Screen rows counted from 1, not offsets into the vector that panelRows returns.
constexpr std::array<int, 4> headingRows{5, 8, 15, 17};

// Both ends are included, and the first element is screen row panelTop, so the result lines up
// index by index with expectedPanel.
std::vector<std::string> panelRows(const TextScreen& screen) {
    std::vector<std::string> rows;
    for (int row = panelTop; row <= panelBottom; ++row) rows.push_back(rowText(screen, row));
    return rows;
}

bool isHeadingRow(int row) {
    return std::find(headingRows.begin(), headingRows.end(), row) != headingRows.end();
}

// Headings and rules light magenta, everything else of the working area light grey, all on black;
// the prompt bright white on blue.
void expectPanelColours(const TextScreen& screen) {
    // Starts at row 4 because rows 1 to 3 belong to the main screen; expectPanel compares those by
    // their text.
    for (int row = 4; row <= 25; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
            // The heading colour covers the whole span of 28 columns, blanks included: on row 5,
            // columns 23 and 50 must be light magenta while 22 and 51 stay light grey.
            const bool heading = isHeadingRow(row) && column >= 23 && column <= 50;
            const Cell& cell = cellAt(screen, row, column);
            EXPECT_EQ(cell.foreground, row == statusRow ? brightWhite
                                       : heading        ? lightMagenta
                                                        : lightGrey);
            EXPECT_EQ(cell.background, row == statusRow ? blue : black);
        }
    }
}

// Takes the main screen's frame from the same run as well, since the panel must leave the top
// three rows reading as they did there. The rows between the panel and the status row must be
// blank, so leftovers of the main screen fail here.
void expectPanel(const TextScreen& panel, const TextScreen& mainScreen,
                 const AnalysisCounters& counters) {
    EXPECT_EQ(panelRows(panel), expectedPanel(counters));
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(rowText(panel, row), rowText(mainScreen, row));
    EXPECT_EQ(rowText(panel, 4), blankRow);
    for (int row = panelBottom + 1; row <= 24; ++row) EXPECT_EQ(rowText(panel, row), blankRow);
    // The whole row is compared, so the prompt with its three leading and five trailing blanks has
    // to fill the width exactly.
    EXPECT_EQ(rowText(panel, statusRow),
              std::string(3, ' ') + std::string(continuePrompt) + std::string(5, ' '));
    expectPanelColours(panel);
}

TEST(ResultsPanel, ShowsTheTotalsOfEveryCompleteRecord) {
    ScratchDirectory scratch;
    const std::vector<CountCase> cases = countCases();
    // The trailing piece is the start of a bulletin that is not yet whole.
    samples::writeDirectory("dirmes.sys", recordsOf(cases), 150);
    // A frame is kept for each wait for a key. One scripted key therefore gives two: frame 0 is
    // the main screen that received F1, frame 1 the panel, whose own wait finds the script used up
    // and stops the run without the program having ended.
    HeadlessConsole console({functionKey(1)});
    EXPECT_FALSE(runScript(console).ended);
    ASSERT_EQ(console.frames().size(), 2u);
    expectPanel(console.frames()[1], console.frames()[0], expectedCounters(cases));
}

TEST(ResultsPanel, NoMessagesShowZeroEverywhere) {
    struct Setup {
        const char* name;
        void (*make)();
    };
    // The file names are relative, so a setup may run only once its ScratchDirectory exists. The
    // last case leaves a piece one byte short of a record, the longest that must still not be
    // counted.
    const Setup setups[] = {
        {"missing", [] {}},
        {"empty", [] { std::ofstream{"dirmes.sys"}; }},
        {"header only", [] { samples::writeDirectory("dirmes.sys", {}); }},
        {"header and a partial record",
         [] { samples::writeDirectory("dirmes.sys", {}, recordLength - 1); }},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        ScratchDirectory scratch;
        setup.make();
        HeadlessConsole console({functionKey(1)});
        runScript(console);
        ASSERT_EQ(console.frames().size(), 2u);
        expectPanel(console.frames()[1], console.frames()[0], AnalysisCounters{});
    }
}

TEST(ResultsPanel, AnyKeyButEscapeReturnsToTheMainScreen) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(40));
    // F1 and F3 are here because they could be taken for commands once the main screen is back;
    // the panel has to use the key up.
    const std::string keys[] = {key('x'), functionKey(1), functionKey(3), testing::enter,
                                extendedKey(scanCode::right)};
    for (const std::string& answer : keys) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        HeadlessConsole console({functionKey(1), answer});
        EXPECT_FALSE(runScript(console).ended);
        // Three waits: the main screen, the panel, and the main screen again, with no command run.
        ASSERT_EQ(console.frames().size(), 3u);
        // The count alone would not notice an F1 that ran the analysis again, since the third
        // frame would then be a second panel; comparing it with the first frame does.
        EXPECT_EQ(console.frames()[2], console.frames()[0]);
    }
}

TEST(ResultsPanel, EscapeEndsTheProgram) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(40));
    HeadlessConsole console({functionKey(1), escape});
    const testing::RunOutcome outcome = runScript(console);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.end.status, 0);
    EXPECT_EQ(outcome.end.report, "");
    // No third wait: the program ends from the panel without going back to the main screen for
    // another key.
    EXPECT_EQ(console.frames().size(), 2u);
}

TEST(ResultsPanel, SecondRunOnAnUnchangedFileShowsTheSamePanel) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", recordsOf(countCases()));
    HeadlessConsole console({functionKey(1), key('x'), functionKey(1)});
    runScript(console);
    // The frames alternate: main screen, panel, main screen, panel. Frames 1 and 3 are thus the
    // two analyses, with the x between them only closing the first panel.
    ASSERT_EQ(console.frames().size(), 4u);
    EXPECT_EQ(console.frames()[3], console.frames()[1]);
}

// Plays the server: appends records while the main screen waits for F1.
class AppendingConsole : public HeadlessConsole {
  public:
    AppendingConsole(std::vector<std::string> keys, std::vector<MessageRecord> records)
        : HeadlessConsole(std::move(keys)), records_(std::move(records)) {}
    // The base class takes the key first and the records are appended before it is returned, so
    // the file has already grown when the program acts on F1. Clearing the list limits the growth
    // to the first wait; later waits append nothing.
    std::string waitKey() override {
        std::string keyText = HeadlessConsole::waitKey();
        samples::appendRecords("dirmes.sys", records_);
        records_.clear();
        return keyText;
    }

  private:
    std::vector<MessageRecord> records_;
};

TEST(ResultsPanel, CountsRecordsAppendedAfterStartUp) {
    ScratchDirectory scratch;
    std::vector<CountCase> cases = countCases();
    // Copied before the erase below, which destroys these elements in the original vector. The
    // first five cases are on disk at start-up and the rest arrive during the run.
    const std::vector<CountCase> appended(cases.begin() + 5, cases.end());
    cases.erase(cases.begin() + 5, cases.end());
    samples::writeDirectory("dirmes.sys", recordsOf(cases));
    AppendingConsole console({functionKey(1), key('x')}, recordsOf(appended));
    runScript(console, testing::DirectoryCheck::changedByTest);
    ASSERT_EQ(console.frames().size(), 3u);
    // Puts the full list back together, so the expected totals cover the records from before and
    // after start-up.
    cases.insert(cases.end(), appended.begin(), appended.end());
    expectPanel(console.frames()[1], console.frames()[0], expectedCounters(cases));
    // The title keeps the count of start-up.
    EXPECT_EQ(console.frames()[2], console.frames()[0]);
}

// Keeps row 25 each time the screen is shown while the analysis notice stands there.
class NoticeConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;
    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        const std::string row = rowText(screen, statusRow);
        // Searching backwards from position 0 can match only at the start of the row, which makes
        // this a prefix test. The prefix stops at 29 of the notice's 31 characters because the
        // progress mark overwrites the last two dots.
        if (row.rfind(notice.substr(0, 29), 0) != 0) return;
        // Column 30 counts from 1 and is the first cell after that prefix, where the mark begins,
        // so its colour is the mark's.
        const Bar bar{row, cellAt(screen, statusRow, 30).foreground};
        // Showing the same bar again adds nothing; only a change of text or colour from the last
        // one kept does. The list is thus the sequence of changes, however often the screen is
        // presented.
        if (bars.empty() || !(bars.back() == bar)) bars.push_back(bar);
    }

    struct Bar {
        std::string text;
        int markColour;
        bool operator==(const Bar&) const = default;
        friend void PrintTo(const Bar& bar, std::ostream* out) {
            *out << ::testing::PrintToString(bar.text) << " in colour " << bar.markColour;
        }
    };
    static constexpr std::string_view notice = "One moment please, analysing...";
    std::vector<Bar> bars;
};

TEST(Analysis, NoticeThenOneProgressMarkPerRead) {
    ScratchDirectory scratch;
    const int messages = 7;
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(messages), 60);
    NoticeConsole console({functionKey(1)});
    runScript(console);

    const std::string notice{NoticeConsole::notice};
    const std::string blanks(screenColumns - notice.size(), ' ');
    std::vector<NoticeConsole::Bar> expected{{notice + blanks, brightWhite}};
    // Records 2 to messages + 1 are read in full and record messages + 2 comes back short.
    for (int record = 2; record <= messages + 2; ++record) {
        const bool even = record % 2 == 0;
        const std::string mark = even ? "\xDC\xDF" : "\xDF\xDC";
        // 29 characters of notice, 2 of mark and 49 blanks make up the 80 columns.
        expected.push_back({notice.substr(0, 29) + mark + blanks, even ? red : yellow});
    }
    EXPECT_EQ(console.bars, expected);
}

}  // namespace
}  // namespace vesk
