// The detail panel of one message, drawn on a screen model alone: the labels, the values and their
// colours, the date row's columns, long titles and the texts of the fields.
#include "views/detail_panel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/number_text.hpp"
#include "sample_records.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using samples::field;

constexpr int panelTop = 4;
constexpr int panelBottom = 23;

// The state the browser leaves before it draws: a blank window of rows 4 to 23, cursor at (4, 1).
TextScreen workingArea() {
    TextScreen screen;
    setTextWindow(screen, panelTop, panelBottom);
    return screen;
}

std::string padded(const std::string& text) {
    return text + std::string(screenColumns - text.size(), ' ');
}

// One hexadecimal digit per cell: the cell's foreground.
std::string foregrounds(const TextScreen& screen, int row) {
    std::string digits;
    for (int column = 1; column <= screenColumns; ++column) {
        digits += "0123456789abcdef"[cellAt(screen, row, column).foreground];
    }
    return digits;
}

std::string colourRun(Colour colour, std::size_t length) {
    return std::string(length, "0123456789abcdef"[colour]);
}

// A row of the panel: its label in one colour, its value in another, the rest untouched grey.
struct PanelLine {
    std::string label;
    std::string value;
    Colour labelColour = lightGreen;
    Colour valueColour = brightWhite;
};

void expectLine(const TextScreen& screen, int row, const PanelLine& line) {
    SCOPED_TRACE(::testing::Message() << "row " << row);
    EXPECT_EQ(rowText(screen, row), padded(line.label + line.value));
    const std::string colours = colourRun(line.labelColour, line.label.size()) +
                                colourRun(line.valueColour, line.value.size());
    EXPECT_EQ(foregrounds(screen, row),
              colours + colourRun(lightGrey, screenColumns - colours.size()));
}

void expectBlank(const TextScreen& screen, int row) {
    expectLine(screen, row, {"", "", lightGrey, lightGrey});
}

void expectBlackBackground(const TextScreen& screen) {
    for (int row = 1; row <= screenRows; ++row) {
        for (int column = 1; column <= screenColumns; ++column) {
            ASSERT_EQ(cellAt(screen, row, column).background, black)
                << "row " << row << " column " << column;
        }
    }
}

std::string number(std::int32_t value) {
    return numberText(static_cast<float>(value)) + " ";
}

// The texts shown for one record, in the order of the rows 7 to 17.
struct ShownValues {
    std::string type, status, number, size, date, fromBbs, atBbs, sender, recipient, bid, title;
};

// Checks rows 4 to 23 of a panel whose title fits behind its label, and the state left behind.
void expectPanel(const TextScreen& screen, float currentRecord, const ShownValues& v) {
    expectBlank(screen, 4);
    expectLine(screen, 5, {"Messaggio     ", numberText(currentRecord - 1) + " ", red, red});
    expectBlank(screen, 6);
    const std::vector<PanelLine> lines{
        {"Type           ", v.type},      {"Status         ", v.status},
        {"Msg #         ", v.number},     {"Size          ", v.size},
        {"Date          ", v.date},       {"From @         ", v.fromBbs},
        {"@ BBS          ", v.atBbs},     {"From           ", v.sender},
        {"To             ", v.recipient}, {"BID            ", v.bid},
        {"Title          ", v.title},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        expectLine(screen, 7 + static_cast<int>(i), lines[i]);
    }
    for (int row = 18; row <= panelBottom; ++row) expectBlank(screen, row);
    expectBlackBackground(screen);
    EXPECT_EQ(screen.cursorRow, 18);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.foreground, lightGrey);
    EXPECT_EQ(screen.background, black);
}

MessageRecord fullRecord() {
    MessageRecord record{};
    record.type = 'B';
    record.status = '$';
    record.number = 4711;
    record.size = 2345;
    record.date = 826877100;  // 15 March 1996, 08:05 UTC
    record.fromBbs = field<7>("N0BBS");
    record.atBbs = field<41>("WW");
    record.sender = field<7>("N0CALL");
    record.recipient = field<7>("ALL");
    record.bid = field<13>("4711_N0BBS");
    record.title = field<81>("Weekly net report");
    return record;
}

TEST(ShowMessage, DrawsEveryFieldOfAFullRecord) {
    TextScreen screen = workingArea();
    const MessageRecord record = fullRecord();
    showMessage(screen, record, 7);
    expectPanel(screen, 7,
                {"B", "$", number(record.number), number(record.size), " 15 Mar 96    08:05 UTC",
                 "N0BBS", "WW", "N0CALL", "ALL", "4711_N0BBS", "Weekly net report"});
}

TEST(ShowMessage, ATypeLetterAloneShowsZerosTheEpochAndEmptyTexts) {
    TextScreen screen = workingArea();
    MessageRecord record{};
    record.type = 'P';
    showMessage(screen, record, 2);
    // The NUL status is printed: an empty cell, bright white like any value.
    expectPanel(screen, 2,
                {"P", "\0"s, " 0 ", " 0 ", " 1 Gen 70     00:00 UTC", "", "", "", "", "", ""});
}

TEST(ShowMessage, DrawsNothingForARecordWhoseTypeIsNul) {
    for (MessageRecord record : {MessageRecord{}, fullRecord()}) {
        record.type = '\0';
        TextScreen screen = workingArea();
        const TextScreen before = screen;
        showMessage(screen, record, 5);
        EXPECT_EQ(screen, before);
    }
}

// The year's zone puts the time in column 29 whatever the widths of the day and the year.
TEST(ShowMessage, DateRowKeepsTheTimeInColumn29) {
    struct DateCase {
        std::int32_t seconds;
        std::string shown;
    };
    const std::vector<DateCase> cases{
        {0, " 1 Gen 70     00:00 UTC"},
        {931089600, " 4 Lug 99     12:00 UTC"},
        {820454340, " 31 Dic 95    23:59 UTC"},
        {826877100, " 15 Mar 96    08:05 UTC"},
        {946684800, " 1 Gen 100    00:00 UTC"},
        {2147483647, " 19 Gen 138   03:14 UTC"},
        {36600, " 1 Gen 70     10:10 UTC"},
        {1065780600, " 10 Ott 103   10:10 UTC"},
        {-2147483647 - 1, " 13 Dic 1     20:45 UTC"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        TextScreen screen = workingArea();
        MessageRecord record = fullRecord();
        record.date = c.seconds;
        showMessage(screen, record, 2);
        expectLine(screen, 11, {"Date          ", c.shown});
    }
}

// Number and size go through single precision: the odd values above 2^24 are ties, and only the
// tie to the even neighbour gives the last digit shown here.
TEST(ShowMessage, NumberAndSizeAreShownInSinglePrecision) {
    struct NumberCase {
        std::int32_t number;
        std::int32_t size;
    };
    const std::vector<NumberCase> cases{
        {16777225, 16777235}, {123456749, 2147483647}, {-1, 0}, {16777216, -2147483647 - 1}};
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.number);
        TextScreen screen = workingArea();
        MessageRecord record = fullRecord();
        record.number = c.number;
        record.size = c.size;
        showMessage(screen, record, 2);
        expectLine(screen, 9, {"Msg #         ", numberText(static_cast<float>(c.number)) + " "});
        expectLine(screen, 10, {"Size          ", numberText(static_cast<float>(c.size)) + " "});
    }
}

TEST(ShowMessage, TextFieldsEndAtTheirFirstNul) {
    TextScreen screen = workingArea();
    MessageRecord record = fullRecord();
    record.fromBbs = field<7>("\0N0BBS"s);
    record.atBbs = field<41>("EU\0WW.EU"s);
    record.sender = field<7>("N0CAL\0X"s);
    record.recipient = field<7>("HAMNEWS");  // seven characters and no NUL: all of them
    record.bid = field<13>("\0\0\0ABC"s);
    record.title = field<81>("Hello\0World"s);
    showMessage(screen, record, 3);
    expectPanel(screen, 3,
                {"B", "$", number(record.number), number(record.size), " 15 Mar 96    08:05 UTC",
                 "", "EU", "N0CAL", "HAMNEWS", "", "Hello"});
}

// A title too long for the rest of row 17 starts on row 18, leaving its label alone.
TEST(ShowMessage, LongTitlesStartOnTheNextRow) {
    struct TitleCase {
        std::size_t length;
        int firstRow;
        int cursorRow;
    };
    const std::vector<TitleCase> cases{{65, 17, 18}, {66, 18, 19}, {80, 18, 19}, {81, 18, 20}};
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.length);
        std::string title;
        for (std::size_t i = 0; i < c.length; ++i) title += static_cast<char>('A' + i % 26);
        TextScreen screen = workingArea();
        MessageRecord record = fullRecord();
        record.title = field<81>(title);
        showMessage(screen, record, 2);

        if (c.firstRow == 17) {
            expectLine(screen, 17, {"Title          ", title});
        } else {
            expectLine(screen, 17, {"Title          ", ""});
            for (int row = c.firstRow; row < c.cursorRow; ++row) {
                const auto from = static_cast<std::size_t>(row - c.firstRow) * screenColumns;
                expectLine(screen, row, {"", title.substr(from, screenColumns)});
            }
        }
        for (int row = c.cursorRow; row <= panelBottom; ++row) expectBlank(screen, row);
        EXPECT_EQ(screen.cursorRow, c.cursorRow);
        EXPECT_EQ(screen.cursorColumn, 1);
        EXPECT_EQ(screen.foreground, lightGrey);
    }
}

}  // namespace
}  // namespace vesk
