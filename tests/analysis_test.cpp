// The F1 statistics: what each record adds to the totals, the results panel, and the command
// around it as the whole program runs it.
#include "views/analysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "expected_panel.hpp"
#include "model/number_text.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "views/status_bar.hpp"

namespace vesk {

// GoogleTest finds this overload by argument-dependent lookup, so it stands in vesk itself; inside
// the unnamed namespace it would not be found, and a failed comparison would no longer be printed
// counter by counter.
void PrintTo(const AnalysisCounters& c, std::ostream* out) {
    *out << "{B " << c.typeB << ", P " << c.typeP << ", size " << c.totalSize << ", $ "
         << c.statusDollar << ", F " << c.statusF << ", X " << c.statusX << ", Y " << c.statusY
         << ", A " << c.statusA << ", K " << c.statusK << ", EU " << c.atEu << ", WW " << c.atWw
         << "}";
}

namespace {

using namespace std::string_literals;
using testing::expectedPanel;
using testing::functionKey;
using testing::panelBottom;
using testing::panelTop;
using testing::runScript;
using testing::ScratchDirectory;
using Counter = float AnalysisCounters::*;

// Takes the address as a std::string so that NULs inside it, and the bytes after them, reach the
// 41-byte field; the callers' s suffix keeps the literal from ending at its first NUL.
MessageRecord addressedTo(MessageRecord record, const std::string& atBbs) {
    record.atBbs = samples::field<41>(atBbs);
    return record;
}

// Each record with the counters it adds 1 to; every record also adds its size to the total.
struct CountCase {
    const char* name;
    MessageRecord record{};
    // Pointers to members, so a case can name any set of counters; an empty list means that none
    // may move. The size is not listed because expectedCounters takes it from the record.
    std::vector<Counter> counted;
};

// Shared by the float, exact, whole-directory and panel tests, so a row added here is checked in
// all of them. Type, status and address are judged independently: type 'Z' with status 'Q' still
// counts for WW.
std::vector<CountCase> countCases() {
    using samples::message;
    using A = AnalysisCounters;
    // The near misses fix the rule: letters match in upper case only, and the address up to its
    // first NUL must be exactly EU or WW. So "EU\0WW.EU" counts as EU, while "EU " with a blank,
    // "W" and "WWX" count nowhere. "EU" plus 39 times 'U' fills all 41 bytes, leaving no NUL to
    // end the text, and is not EU either.
    return {
        {"bulletin, to WW",
         message('B', '$', "ALL", "WW", 1200),
         {&A::typeB, &A::statusDollar, &A::atWw}},
        {"personal, to EU",
         message('P', 'F', "N0ABC", "EU", 300),
         {&A::typeP, &A::statusF, &A::atEu}},
        {"other type, status X", message('T', 'X', "ALL", "ITA", 10), {&A::statusX}},
        {"status Y, to EUR", message('B', 'Y', "ALL", "EUR", 77), {&A::typeB, &A::statusY}},
        {"status A, to eu", message('B', 'A', "ALL", "eu", 5), {&A::typeB, &A::statusA}},
        {"status K, to 'EU '", message('P', 'K', "ALL", "EU ", 9), {&A::typeP, &A::statusK}},
        {"to E", message('B', 'N', "ALL", "E", 3), {&A::typeB}},
        {"status X, to WWX", message('B', 'X', "ALL", "WWX", 12), {&A::typeB, &A::statusX}},
        {"to 'WW '", message('P', 'N', "ALL", "WW ", 6), {&A::typeP}},
        {"to W", message('P', 'N', "ALL", "W", 2), {&A::typeP}},
        {"lower-case b", message('b', '$', "ALL", "WW", 40), {&A::statusDollar, &A::atWw}},
        {"lower-case status f, negative size", message('P', 'f', "ALL", "ww", -500), {&A::typeP}},
        {"EU, NUL, leftovers", addressedTo(message('B', 'N'), "EU\0WW.EU"s), {&A::typeB, &A::atEu}},
        {"WW, NUL, leftovers", addressedTo(message('Z', 'Q'), "WW\0\0EU"s), {&A::atWw}},
        {"no NUL in the field",
         addressedTo(message('B', 'F'), "EU" + std::string(39, 'U')),
         {&A::typeB, &A::statusF}},
        {"empty @ BBS", message('P', 'Y', "ALL", "", 8), {&A::typeP, &A::statusY}},
        {"all NUL", MessageRecord{}, {}},
    };
}

// Works from the lists in the cases, not from the letters in the records, so it does not repeat
// the rule under test.
AnalysisCounters expectedCounters(const std::vector<CountCase>& cases) {
    AnalysisCounters expected{};
    for (const CountCase& c : cases) {
        for (Counter counter : c.counted) expected.*counter += 1;
        // Adds as floats in record order, because single-precision rounding depends on the order.
        // A negative size lowers the total: the row with -500 subtracts 500.
        expected.totalSize += static_cast<float>(c.record.size);
    }
    return expected;
}

std::vector<MessageRecord> recordsOf(const std::vector<CountCase>& cases) {
    std::vector<MessageRecord> records;
    for (const CountCase& c : cases) records.push_back(c.record);
    return records;
}

// Comparing the whole struct also shows that no other counter moved. The record goes through
// encodeRecord first, since countRecord reads the encoded form.
TEST(CountRecord, EachRecordAddsOnlyToItsOwnCounters) {
    for (const CountCase& c : countCases()) {
        SCOPED_TRACE(c.name);
        AnalysisCounters counters{};
        countRecord(counters, samples::encodeRecord(c.record));
        EXPECT_EQ(counters, expectedCounters({c}));
    }
}

TEST(CountRecord, TotalSizeIsASinglePrecisionSum) {
    // Past 16,777,216 a float cannot hold the next whole number: each 1 is lost on its own.
    std::vector<std::int32_t> sizes{16777216};
    // Each of the ten additions of 1 rounds back to 16,777,216, and the -3 then gives 16,777,213.
    // The exact sum is 16,777,223, which as a float becomes 16,777,224, so the two ways of adding
    // end apart.
    sizes.insert(sizes.end(), 10, 1);
    sizes.push_back(-3);
    AnalysisCounters counters{};
    float expected = 0;
    std::int64_t exact = 0;
    for (std::int32_t size : sizes) {
        countRecord(counters, samples::encodeRecord(samples::message('B', '$', "ALL", "WW", size)));
        expected += static_cast<float>(size);
        exact += size;
    }
    // The fixture must tell a float sum from a rounded exact one.
    ASSERT_NE(expected, static_cast<float>(exact));
    EXPECT_EQ(counters.totalSize, expected);
    // The counters go up by one for each record whatever its size: 12 here, even for the ones
    // whose size was lost in rounding.
    EXPECT_EQ(counters.typeB, static_cast<float>(sizes.size()));
}

// The exact totals follow the same rule, counter for counter, and keep every unit of the sum.
ExactTotals asExact(const AnalysisCounters& c) {
    // The cast cannot bring back units that the float sum has already lost, so this conversion
    // suits only totals that a float holds exactly.
    const auto exact = [](float value) { return static_cast<std::int64_t>(value); };
    // Filled by position, so the order here must follow the order of the members of ExactTotals.
    return {exact(c.typeB),   exact(c.typeP),   exact(c.totalSize), exact(c.statusDollar),
            exact(c.statusF), exact(c.statusX), exact(c.statusY),   exact(c.statusA),
            exact(c.statusK), exact(c.atEu),    exact(c.atWw)};
}

TEST(CountRecord, ExactTotalsCountByTheSameRule) {
    for (const CountCase& c : countCases()) {
        SCOPED_TRACE(c.name);
        ExactTotals totals{};
        countRecord(totals, samples::encodeRecord(c.record));
        EXPECT_EQ(totals, asExact(expectedCounters({c})));
    }
}

TEST(CountRecord, ExactTotalSizeKeepsEveryUnit) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    // The running sum reaches 4,311,744,513 after the two largest values and ends at
    // 2,164,260,862, still above the 32-bit maximum of 2,147,483,647. A 32-bit or float total
    // would therefore fail, and the last two sizes check that negative values are subtracted.
    const std::vector<std::int32_t> sizes{
        16777216, 1, 1, 1, largest, largest, -3, std::numeric_limits<std::int32_t>::min()};
    ExactTotals totals{};
    std::int64_t exact = 0;
    for (std::int32_t size : sizes) {
        countRecord(totals, samples::encodeRecord(samples::message('P', 'K', "ALL", "EU", size)));
        exact += size;
    }
    EXPECT_EQ(totals.totalSize, exact);
    EXPECT_EQ(totals.typeP, static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(totals.statusK, static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(totals.atEu, static_cast<std::int64_t>(sizes.size()));
}

// Without the screen the pass still takes records 2 up to the first short read: not the header,
// not a trailing piece.
TEST(TotalDirectory, CountsTheWholeRecordsAfterTheHeader) {
    const std::vector<CountCase> cases = countCases();
    // The number of extra bytes after the last whole record; neither the message count nor the
    // totals may depend on it.
    for (const int trailing : {0, 1, 193}) {
        SCOPED_TRACE(trailing);
        // A new directory for each round, made before the file is written: the file is named by a
        // relative path and openDirectory is given none.
        ScratchDirectory scratch;
        samples::writeDirectory("dirmes.sys", recordsOf(cases), trailing);
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory);
        EXPECT_EQ(result.messages, static_cast<std::int64_t>(cases.size()));
        EXPECT_EQ(result.totals, asExact(expectedCounters(cases)));
    }
}

const std::string blankRow(80, ' ');
// Screen rows counted from 1, which expectPanelColours expects in the heading colour; a heading
// moved in the panel's layout has to be moved here too.
constexpr std::array<int, 4> headingRows{5, 8, 15, 17};

// Both end rows are included, so the result lines up with expectedPanel row for row.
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
    // Rows 1 to 3 are left out because they belong to the main screen; expectPanel compares only
    // their text.
    for (int row = 4; row <= 25; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
            // The heading colour covers columns 23 to 50 only; the rest of the same row must stay
            // light grey, blanks included.
            const bool heading = isHeadingRow(row) && column >= 23 && column <= 50;
            const Cell& cell = cellAt(screen, row, column);
            EXPECT_EQ(cell.foreground, row == statusRow ? brightWhite
                                       : heading        ? lightMagenta
                                                        : lightGrey);
            EXPECT_EQ(cell.background, row == statusRow ? blue : black);
        }
    }
}

// Checks all 25 rows: the three at the top must be those of the main screen before the command,
// and those around the panel must be blank, so nothing of the earlier screen may be left there.
void expectPanel(const TextScreen& panel, const TextScreen& mainScreen,
                 const AnalysisCounters& counters) {
    EXPECT_EQ(panelRows(panel), expectedPanel(counters));
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(rowText(panel, row), rowText(mainScreen, row));
    EXPECT_EQ(rowText(panel, 4), blankRow);
    for (int row = panelBottom + 1; row <= 24; ++row) EXPECT_EQ(rowText(panel, row), blankRow);
    // The row is 80 columns wide, so with 3 blanks before and 5 after, this matches only while the
    // prompt has 72 characters.
    EXPECT_EQ(rowText(panel, statusRow),
              std::string(3, ' ') + std::string(continuePrompt) + std::string(5, ' '));
    expectPanelColours(panel);
}

TEST(ResultsPanel, ShowsTheTotalsOfEveryCompleteRecord) {
    ScratchDirectory scratch;
    const std::vector<CountCase> cases = countCases();
    // The trailing piece is the start of a bulletin that is not yet whole.
    samples::writeDirectory("dirmes.sys", recordsOf(cases), 150);
    // A frame is kept for each wait for a key. With one key there are two waits, so frame 0 is the
    // main screen and frame 1 the panel; the keys then run out with the program not ended.
    HeadlessConsole console({functionKey(1)});
    EXPECT_FALSE(runScript(console).ended);
    // An ASSERT, because the next line indexes the frames and must not run when one is missing.
    ASSERT_EQ(console.frames().size(), 2u);
    expectPanel(console.frames()[1], console.frames()[0], expectedCounters(cases));
}

TEST(ResultsPanel, NoMessagesShowZeroEverywhere) {
    struct Setup {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*make)();
    };
    // The temporary ofstream creates an empty file and closes it at once. The last case leaves one
    // byte too few for a message, the longest piece that must still count as none.
    const Setup setups[] = {
        {"missing", [] {}},
        {"empty", [] { std::ofstream{"dirmes.sys"}; }},
        {"header only", [] { samples::writeDirectory("dirmes.sys", {}); }},
        {"header and a partial record",
         [] { samples::writeDirectory("dirmes.sys", {}, recordLength - 1); }},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        // Each setup needs its own directory; otherwise the "missing" case would depend on its
        // place in the list.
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
    // F1 and F3 are commands on the main screen, so they show that the panel uses up the key that
    // closes it instead of passing it on.
    const std::string keys[] = {key('x'), functionKey(1), functionKey(3), testing::enter,
                                extendedKey(scanCode::right)};
    for (const std::string& answer : keys) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        HeadlessConsole console({functionKey(1), answer});
        EXPECT_FALSE(runScript(console).ended);
        // Three waits: the main screen, the panel, and the main screen again, with no command run.
        ASSERT_EQ(console.frames().size(), 3u);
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
    // Two frames and not three: the program ends from the panel without waiting on the main screen
    // again.
    EXPECT_EQ(console.frames().size(), 2u);
}

TEST(ResultsPanel, SecondRunOnAnUnchangedFileShowsTheSamePanel) {
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", recordsOf(countCases()));
    // The frames are main screen, panel, main screen, panel, so 1 and 3 are the two results.
    // Counters that were not set back to zero between the runs would show doubled figures in the
    // second.
    HeadlessConsole console({functionKey(1), key('x'), functionKey(1)});
    runScript(console);
    ASSERT_EQ(console.frames().size(), 4u);
    EXPECT_EQ(console.frames()[3], console.frames()[1]);
}

// Plays the server: appends records while the main screen waits for F1.
class AppendingConsole : public HeadlessConsole {
  public:
    AppendingConsole(std::vector<std::string> keys, std::vector<MessageRecord> records)
        : HeadlessConsole(std::move(keys)), records_(std::move(records)) {}
    // The append comes after the base class has taken the key and before the program receives it.
    // The file therefore grows once the main screen is up but before F1 is acted on.
    std::string waitKey() override {
        std::string keyText = HeadlessConsole::waitKey();
        samples::appendRecords("dirmes.sys", records_);
        // Without this, every later wait would append the same records again.
        records_.clear();
        return keyText;
    }

  private:
    std::vector<MessageRecord> records_;
};

TEST(ResultsPanel, CountsRecordsAppendedAfterStartUp) {
    ScratchDirectory scratch;
    std::vector<CountCase> cases = countCases();
    // The first 5 of the 17 cases are in the file at the start and the other 12 are appended. This
    // copy must be taken before the erase below removes them.
    const std::vector<CountCase> appended(cases.begin() + 5, cases.end());
    cases.erase(cases.begin() + 5, cases.end());
    samples::writeDirectory("dirmes.sys", recordsOf(cases));
    AppendingConsole console({functionKey(1), key('x')}, recordsOf(appended));
    // The console itself writes to dirmes.sys during the run, so this test says so instead of
    // leaving the argument at its default.
    runScript(console, testing::DirectoryCheck::changedByTest);
    ASSERT_EQ(console.frames().size(), 3u);
    // Puts the cases back in their first order, which is also the order of the records in the
    // file, so the float sum is built up the same way.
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
        // Only the first 29 of the notice's 31 characters are compared, because the progress mark
        // overwrites the last two.
        if (row.rfind(notice.substr(0, 29), 0) != 0) return;
        // Column 30 is the first cell of the mark, or the second dot of the plain notice, so its
        // colour tells the steps apart.
        const Bar bar{row, cellAt(screen, statusRow, 30).foreground};
        // Showing the same bar again adds nothing, so the list holds changes and not calls.
        // Successive marks differ in text and colour, so none is lost this way.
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
        // 29 characters of the notice, 2 of the mark and 49 blanks make up the 80 columns again.
        expected.push_back({notice.substr(0, 29) + mark + blanks, even ? red : yellow});
    }
    EXPECT_EQ(console.bars, expected);
}

}  // namespace
}  // namespace vesk
