// The F4 message list end to end: the real program on a real terminal (tmux) of 80 x 25 and of
// 80 x 24, its first page read back cell for cell with its colours, its keys typed as a person
// types them, and a writer that appends, changes and removes messages while the list is open,
// each seen on the pane without a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/message_columns.hpp"
#include "captured_colours.hpp"
#include "model/cp437.hpp"
#include "ordered_messages.hpp"
#include "sample_records.hpp"
#include "terminal_run.hpp"

namespace vesk {
namespace {

using namespace testing;

// The terminal's numbers of the list's colours on a terminal of 16 colours or more.
constexpr int black = 0;
constexpr int cyan = 6;
constexpr int lightGrey = 7;
constexpr int lightCyan = 14;
// A zero-based offset into the row's text: the title begins at the 56th character.
constexpr std::size_t titleColumn = 55;

// Message m has the number 1000 + m and the title "Message m".
std::vector<MessageRecord> numbered(int count) {
    std::vector<MessageRecord> records;
    for (int m = 1; m <= count; ++m) {
        // Odd messages are of type B and even ones of type P, so a filter on the type halves the
        // list. The dates lie a minute apart, so neighbouring rows differ in their time as well.
        MessageRecord record = samples::message(m % 2 == 0 ? 'P' : 'B', 'N', "ALL");
        record.number = 1000 + m;
        record.date = 1800000000 + 60 * m;
        record.title = samples::field<81>("Message " + std::to_string(m));
        records.push_back(record);
    }
    return records;
}

// The expected text comes from the same messageRow the program's analysis code offers, so the
// comparison tests what reaches the terminal, not the layout of a row.
std::string shownRow(const MessageRecord& record) {
    IsoDateTimes dates;
    return cp437Utf8(messageRow(samples::encodeRecord(record), dates));
}

// For a text of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the whole text
// is erased.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string joined(const std::vector<CapturedCell>& cells) {
    std::string text;
    for (const CapturedCell& cell : cells) text += cell.character;
    return text;
}

// The row's characters as captured and every captured cell in the colours given. A blank shows no
// foreground, and the pane may give black as its default background.
void expectRow(const std::string& captured, const std::string& text, int foreground,
               int background) {
    // Both sides are trimmed because a captured row may end before column 80. The ASSERTs below
    // leave this helper at the first wrong cell, but the calling test goes on.
    const std::vector<CapturedCell> cells = capturedCells(captured);
    EXPECT_EQ(trimmed(joined(cells)), trimmed(text));
    for (const CapturedCell& cell : cells) {
        if (cell.character != " ") {
            ASSERT_EQ(cell.foreground, foreground) << captured;
        }
        if (background != black || cell.background != defaultColour) {
            ASSERT_EQ(cell.background, background) << captured;
        }
    }
}

// A row captured without its trailing blanks can be shorter than the title's offset, where substr
// would throw; such a row has an empty title.
std::string title(const std::string& row) {
    return row.size() > titleColumn ? trimmed(row.substr(titleColumn)) : "";
}

// The title of the current message, the one in the current row's colours.
std::string currentTitle(const TmuxSession& session) {
    const std::vector<std::string> coloured = capturePane(session, Capture::withColours);
    // Rows 0 to 2 hold the header and the column heads, and the last row is the status bar, so the
    // search covers what lies between. Writing row + 1 < size() keeps an empty capture from
    // wrapping below zero.
    for (std::size_t row = 3; row + 1 < coloured.size(); ++row) {
        const std::vector<CapturedCell> cells = capturedCells(coloured[row]);
        if (!cells.empty() && cells.front().background == cyan) return title(joined(cells));
    }
    return "";
}

// Polls because the program draws in its own time after a key. The status needs to match at its
// end alone, since the key help stands to the left of it.
bool shows(const TmuxSession& session, std::string_view current, std::string_view status) {
    return pollUntil(tmuxPatience, [&] {
        const std::vector<std::string> rows = capturePane(session);
        return !rows.empty() && rows.back().ends_with(status) && currentTitle(session) == current;
    });
}

void expectShown(const TmuxSession& session, std::string_view current, std::string_view status) {
    SCOPED_TRACE(::testing::Message() << "current '" << current << "', status '" << status << "'");
    // The comparisons below run once the wait has failed; they are there to print what the pane
    // holds instead.
    if (shows(session, current, status)) return;
    EXPECT_EQ(currentTitle(session), current);
    EXPECT_EQ(capturePane(session).back(), status);
}

// The default size gives a page of 20 messages, which the tests that pass no size count on.
void startList(ProgramRun& run, WindowSize size = {}) {
    startProgram(run, "xterm-256color", size);
    sendKeys(run.tmux, {"F4"});
}

// Expects the list itself in front, with no prompt or panel open: one ESC has to reach the main
// menu.
void leave(ProgramRun& run) {
    sendKeys(run.tmux, {"Escape"});
    ASSERT_TRUE(waitForText(run.tmux, mainMenu)) << "ESC did not leave the list";
    leaveProgram(run.tmux);
    EXPECT_EQ(waitForExit(run.tmux), 0);
    expectTerminalRestored(run);
}

class MessageListTerminal : public ::testing::Test {
  protected:
    // A skip in SetUp keeps the test's body from running, so a machine without tmux reports
    // skipped tests and not failures.
    void SetUp() override {
        if (!tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(MessageListTerminal, ShowsTheFirstPageCellForCellInItsColours) {
    for (const int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        ProgramRun run;
        const std::vector<MessageRecord> records = numbered(30);
        samples::writeDirectory(run.directory.path() / directoryFileName, records);
        startList(run, {80, rows});
        // Five rows are not the page's: two of header, the column heads, a blank row and the
        // status bar. So 25 rows show 1-20 and 24 rows show 1-19; 30 messages overflow both.
        const std::string where = "1-" + std::to_string(rows - 5) + " of 30 by file\xE2\x86\x91";
        ASSERT_TRUE(waitForText(run.tmux, where));
        const std::vector<std::string> pane = settledScreen(run.tmux, where);
        ASSERT_EQ(pane.size(), static_cast<std::size_t>(rows));
        expectRow(pane[2], cp437Utf8(columnHeads()), lightCyan, black);
        const int page = rows - 5;
        for (int i = 0; i < page; ++i) {
            SCOPED_TRACE(i + 1);
            const std::string text = shownRow(records[static_cast<std::size_t>(i)]);
            expectRow(pane[static_cast<std::size_t>(3 + i)], text, i == 0 ? black : lightGrey,
                      i == 0 ? cyan : black);
        }
        // The row between the page and the status bar stays blank even though more messages
        // follow.
        EXPECT_EQ(trimmed(joined(capturedCells(pane[static_cast<std::size_t>(3 + page)]))), "");
        const std::vector<CapturedCell> bar = capturedCells(pane.back());
        EXPECT_TRUE(joined(bar).starts_with("[ESC] Back  [Enter] Read")) << joined(bar);
        EXPECT_TRUE(trimmed(joined(bar)).ends_with(where)) << joined(bar);
        leave(run);
    }
}

TEST_F(MessageListTerminal, TakesEveryKeyOfTheList) {
    ProgramRun run;
    samples::writeDirectory(run.directory.path() / directoryFileName, numbered(45));
    startList(run);
    const std::string up = "\xE2\x86\x91";
    const std::string down = "\xE2\x86\x93";
    expectShown(run.tmux, "Message 1", "1-20 of 45 by file" + up);
    // With pages of 20, NPage (Page Down) goes from 2 to 22 and PPage (Page Up) from 44 to 24.
    const std::vector<std::pair<std::string, std::string>> moves{
        {"Down", "Message 2"}, {"NPage", "Message 22"}, {"End", "Message 45"},
        {"Up", "Message 44"},  {"PPage", "Message 24"}, {"Home", "Message 1"},
    };
    // The range is checked after End and Up alone: Up from 45 to 44 moves the current row but
    // leaves the page at 26-45.
    for (const auto& [key, current] : moves) {
        sendKeys(run.tmux, {key});
        expectShown(run.tmux, current,
                    key == "End" || key == "Up" ? "26-45 of 45 by file" + up : "by file" + up);
    }
    // The digits open the prompt and the current message waits there until Enter.
    sendText(run.tmux, "1030");
    expectShown(run.tmux, "Message 1", "Go to message number: 1030");
    sendKeys(run.tmux, {"Enter"});
    expectShown(run.tmux, "Message 30", "of 45 by file" + up);
    sendText(run.tmux, "S");
    expectShown(run.tmux, "Message 30", "of 45 by file" + down);
    // In the reversed list the search runs from 30 downwards, so 29 is the first title with
    // "message 2" in it; case does not count.
    sendText(run.tmux, "/message 2");
    sendKeys(run.tmux, {"Enter"});
    expectShown(run.tmux, "Message 29", "of 45 by file" + down);
    // Backwards from 29 come 30 to 45 without a match, so the search wraps to the list's end and
    // meets Message 2 first.
    sendText(run.tmux, "N");
    expectShown(run.tmux, "Message 2", "Search went on from the last message");
    sendText(run.tmux, "n");
    expectShown(run.tmux, "Message 29", "Search went on from the first message");
    sendText(run.tmux, "s");
    expectShown(run.tmux, "Message 29", "of 45 by number" + up);
    // Of the numbers 1010 to 1019 the odd ones are of type B: 1011, 1013, 1015, 1017 and 1019.
    // Message 29 is not among them, so the first of the five becomes current.
    sendText(run.tmux, "fnumber 1010-1019 --type B");
    sendKeys(run.tmux, {"Enter"});
    expectShown(run.tmux, "Message 11", "1-5 of 5 by number" + up + " │ number 1010-1019 --type B");
    sendText(run.tmux, "f to");  // the words given stand ready in the prompt
    sendKeys(run.tmux, {"Enter"});
    expectShown(run.tmux, "Message 11", "Bad filter: to: needs a value");
    // The next key clears the error, and the earlier narrowing is still in force: the message
    // after 11 is 13.
    sendKeys(run.tmux, {"Down"});
    expectShown(run.tmux, "Message 13", "1-5 of 5 by number" + up + " │ number 1010-1019 --type B");
    sendText(run.tmux, "F");
    expectShown(run.tmux, "Message 13", "of 45 by number" + up);

    // The panel names the message by its position in the file. Left and Right step through the
    // list behind it, and ESC returns to the list at the message last read.
    sendKeys(run.tmux, {"Enter"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      13"));
    sendKeys(run.tmux, {"Right"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      14"));
    sendKeys(run.tmux, {"Left", "Left"});
    ASSERT_TRUE(waitForText(run.tmux, "Messaggio      12"));
    sendKeys(run.tmux, {"Escape"});
    expectShown(run.tmux, "Message 12", "of 45 by number" + up);
    leave(run);
}

// Here k counts the file's records from 1, so record 6 begins at 5 * recordLength. Opening for
// both reading and writing keeps the other records; writing alone would empty the file.
void rewriteRecord(const std::filesystem::path& file, int k, const MessageRecord& record) {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(k - 1) * recordLength);
    const RecordBuffer bytes = samples::encodeRecord(record);
    out.write(bytes.data(), recordLength);
    ASSERT_TRUE(out.good());
}

TEST_F(MessageListTerminal, ShowsWhatAWriterDoesWithoutAKey) {
    ProgramRun run;
    const std::filesystem::path file = run.directory.path() / directoryFileName;
    std::vector<MessageRecord> records = numbered(10);
    samples::writeDirectory(file, records);
    startList(run);
    sendKeys(run.tmux, {"Down", "Down"});
    // Waiting here makes sure both Down keys have been taken before the file changes.
    expectShown(run.tmux, "Message 3", "1-10 of 10 by file\xE2\x86\x91");

    MessageRecord fresh = samples::message('P', 'N', "SYSOP");
    fresh.number = 2000;
    fresh.title = samples::field<81>("Message new");
    samples::appendRecords(file, {fresh});
    ASSERT_TRUE(waitForText(run.tmux, "1-11 of 11 by file")) << "the new message did not show";
    const std::vector<std::string> grown = capturePane(run.tmux);
    // Pane row 3 holds the first message, so row 13 holds the eleventh. Offset 7 is the mark of a
    // new message.
    EXPECT_EQ(title(grown[13]), "Message new");
    EXPECT_EQ(grown[13].substr(7, 1), "*");
    EXPECT_EQ(currentTitle(run.tmux), "Message 3");

    records[4].status = 'Y';
    records[4].title = samples::field<81>("Message 5, read");
    // Message 5 is the file's sixth record, as one record stands ahead of message 1. It is of type
    // B, so its cell turns from BN to BY.
    rewriteRecord(file, 6, records[4]);
    ASSERT_TRUE(waitForText(run.tmux, "Message 5, read")) << "the change did not show";
    EXPECT_EQ(capturePane(run.tmux)[7].substr(8, 2), "BY");

    records.erase(records.begin());  // the server packs message 1 away
    records.push_back(fresh);
    // The new directory is written under another name and then renamed over the old one, so the
    // open list never meets a half-written file.
    samples::writeDirectory(run.directory.path() / "dirmes.new", records);
    std::filesystem::rename(run.directory.path() / "dirmes.new", file);
    ASSERT_TRUE(waitForText(run.tmux, "1-10 of 10 by file")) << "the removal did not show";
    const std::vector<std::string> packed = capturePane(run.tmux);
    // Each message has moved up one place, yet the mark and the current row stay with their
    // messages: the new one goes from eleventh to tenth, Message 3 from third to second.
    EXPECT_EQ(title(packed[3]), "Message 2");
    EXPECT_EQ(title(packed[12]), "Message new");
    EXPECT_EQ(packed[12].substr(7, 1), "*");
    EXPECT_EQ(currentTitle(run.tmux), "Message 3");
    leave(run);
}

}  // namespace
}  // namespace vesk
