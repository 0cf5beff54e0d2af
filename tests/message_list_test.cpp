// The F4 message list as the whole program runs it on the headless console: the page and its
// colours on 25 and 24 rows, every key of the list and where it leads, the orders, a narrowing and
// a bad one, the detail panel, and what the server changes while the list is open.
#include "views/message_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "analysis/message_columns.hpp"
#include "model/colour_roles.hpp"
#include "ordered_messages.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

// One string stands for one key press, which answers one wait of the program.
const std::string f4 = functionKey(4);
const std::string down = extendedKey(scanCode::down);
const std::string up = extendedKey(scanCode::up);
const std::string pageDown = extendedKey(scanCode::pageDown);
const std::string pageUp = extendedKey(scanCode::pageUp);
const std::string home = extendedKey(scanCode::home);
const std::string end = extendedKey(scanCode::end);
const std::string right = extendedKey(scanCode::right);
const std::string left = extendedKey(scanCode::left);
const std::string escape = key('\x1b');
const std::string enter = "\r";

// Screen rows and columns count from 1 here, while titleColumn is a zero-based offset into the
// text of a row.
constexpr int firstRow = 4;
constexpr std::size_t titleColumn = 55;

// A console that lets a test act on the files right before the key of a wait is handed over.
class ListConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;
    // The argument is the number of frames recorded so far. What a test does at frame n shows in
    // frames()[n + 1], the screen after the key that this wait hands over.
    std::function<void(std::size_t frame)> onWait;

    std::string waitKey() override {
        // The hook has to run before the base class hands over the key, so that the change is in
        // the file when the program acts on that key. Without a hook the test for empty matters,
        // as calling an empty std::function throws.
        if (onWait) onWait(frames().size());
        return HeadlessConsole::waitKey();
    }
};

// Message m has the number 1000 + m and the title "Message m"; every third is to SYSOP.
void writeNumbered(int count) {
    // Writes to the working directory, so a ScratchDirectory has to exist first.
    std::vector<MessageRecord> records;
    for (int m = 1; m <= count; ++m) {
        MessageRecord record = samples::message('B', 'N', m % 3 == 0 ? "SYSOP" : "ALL");
        record.number = 1000 + m;
        // The dates lie one second apart: the rows show the same minute, but the order by date is
        // still definite and agrees with the order by number.
        record.date = 1800000000 + m;
        record.title = samples::field<81>("Message " + std::to_string(m));
        records.push_back(record);
    }
    samples::writeDirectory(directoryFileName, records);
}

std::string trimmed(std::string text) {
    // A text of blanks alone becomes empty, because npos + 1 is 0.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The title column of each row of the page that holds a message, top first.
std::vector<std::string> titles(const TextScreen& frame) {
    std::vector<std::string> shown;
    // Rows 4 to 23 are the 20 rows of the longest page. Blank rows are passed over, so the size of
    // the result is the number of messages shown, provided that each has a title.
    for (int row = firstRow; row <= 23; ++row) {
        const std::string title = trimmed(rowText(frame, row).substr(titleColumn));
        if (!title.empty()) shown.push_back(title);
    }
    return shown;
}

std::vector<std::string> messages(std::initializer_list<int> numbers) {
    std::vector<std::string> names;
    for (int m : numbers) names.push_back("Message " + std::to_string(m));
    return names;
}

// Both ends are included: messageRange(1, 20) names 20 messages.
std::vector<std::string> messageRange(int first, int last) {
    std::vector<std::string> names;
    for (int m = first; m <= last; ++m) names.push_back("Message " + std::to_string(m));
    return names;
}

// The row that shows the current message, by its colours.
int currentRow(const TextScreen& frame) {
    // The first cell is enough to tell the row, since the current row has its colours over its
    // full width. Rows count from 1, which leaves 0 free to mean that no row is current.
    const RoleColours& current = roleColours(ColourRole::listCurrent);
    for (int row = firstRow; row <= 23; ++row) {
        const Cell& cell = cellAt(frame, row, 1);
        if (cell.foreground == current.foreground && cell.background == current.background) {
            return row;
        }
    }
    return 0;
}

std::string currentTitle(const TextScreen& frame) {
    const int row = currentRow(frame);
    // Without a current row the title is empty, so a comparison fails with a readable text instead
    // of reading row 0.
    return row == 0 ? "" : trimmed(rowText(frame, row).substr(titleColumn));
}

std::string statusBar(const TextScreen& frame) {
    return trimmed(rowText(frame, statusRow));
}

void expectRowColours(const TextScreen& frame, int row, ColourRole role) {
    // Blank cells are checked too, so a row that is coloured just under its text fails. The
    // ASSERTs end this helper at the first wrong cell, not the test that called it.
    const RoleColours& colours = roleColours(role);
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = cellAt(frame, row, column);
        ASSERT_EQ(cell.foreground, colours.foreground) << "row " << row << ", column " << column;
        ASSERT_EQ(cell.background, colours.background) << "row " << row << ", column " << column;
    }
}

// Frame 0 is the main screen and frame n the screen after the n-th key, so a script of n keys
// gives n + 1 frames. The tests below pick their frames by that count.
std::vector<TextScreen> run(const std::vector<std::string>& keys, int rows = 25) {
    HeadlessConsole console(keys);
    console.setShownRows(rows);
    runScript(console);
    return console.frames();
}

TEST(MessageList, ShowsAPageBelowTheHeaderOnTwentyFiveAndOnTwentyFourRows) {
    ScratchDirectory scratch;
    writeNumbered(45);
    for (const int rows : {25, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::vector<TextScreen> frames = run({f4}, rows);
        ASSERT_EQ(frames.size(), 2u);
        const TextScreen& main = frames[0];
        const TextScreen& list = frames[1];
        // The 24-row screen loses one message row, so its page ends at row 22 instead of 23.
        const int page = rows == 25 ? 20 : 19;
        // Opening the list must leave the two header rows as the main screen drew them, in
        // characters and colours.
        for (int row = 1; row <= 2; ++row) {
            for (int column = 1; column <= screenColumns; ++column) {
                ASSERT_EQ(cellAt(list, row, column), cellAt(main, row, column));
            }
        }
        EXPECT_EQ(rowText(list, 3), columnHeads());
        expectRowColours(list, 3, ColourRole::listHeads);
        EXPECT_EQ(titles(list), messageRange(1, page));
        // The row is spelled out in full, so a change to the layout of its columns shows up here
        // and not just in the helpers that slice it.
        EXPECT_EQ(
            rowText(list, firstRow),
            "   1001 BN   1000 27-01-15 08:00 N0CALL ALL    WW      Message 1                ");
        expectRowColours(list, firstRow, ColourRole::listCurrent);
        // The loop goes on past the page, because the blank row below it has the list's colours as
        // well.
        for (int row = firstRow + 1; row <= 24; ++row)
            expectRowColours(list, row, ColourRole::listRow);
        EXPECT_EQ(rowText(list, firstRow + page), std::string(screenColumns, ' '));
        // In code page 437 \x18 is the up arrow, shown for an order running forward, and \x19 the
        // down arrow, shown for a reversed one.
        const std::string where = "1-" + std::to_string(page) + " of 45 by file\x18";
        // The keys that leave room for where the list stands, the rest left out from the end.
        const std::string keys = "[ESC] Back  [Enter] Read  [s S] Order  [f F] Narrow";
        // With 20 rows the keys take 51 columns and the position 19, so 10 blanks fill the 80. The
        // position thus ends at the right edge.
        EXPECT_EQ(statusBar(list),
                  keys + std::string(80 - keys.size() - where.size(), ' ') + where);
        expectRowColours(list, statusRow, ColourRole::statusBar);
    }
}

TEST(MessageList, MovesByRowPageAndEndWithAToneAtEither) {
    ScratchDirectory scratch;
    writeNumbered(45);
    // One key, the message that is current after it, the first message of the page then, and the
    // number of tones the key adds.
    struct Step {
        std::string key;
        std::string current;
        std::string firstShown;
        int tones;
    };
    // With 45 messages the last full page begins at 26. Page Down from 22 therefore reaches 42 but
    // stops the page at 26 instead of 41; the next one gets no further than 45 and sounds a tone.
    // End and Home jump without a tone.
    const std::vector<Step> steps{
        {up, "Message 1", "Message 1", 1},         {down, "Message 2", "Message 1", 0},
        {pageDown, "Message 22", "Message 21", 0}, {pageDown, "Message 42", "Message 26", 0},
        {pageDown, "Message 45", "Message 26", 1}, {down, "Message 45", "Message 26", 1},
        {pageUp, "Message 25", "Message 6", 0},    {home, "Message 1", "Message 1", 0},
        {pageUp, "Message 1", "Message 1", 1},     {end, "Message 45", "Message 26", 0},
        {up, "Message 44", "Message 26", 0},
    };
    std::vector<std::string> keys{f4};
    for (const Step& step : steps) keys.push_back(step.key);
    ListConsole console(keys);
    std::vector<int> tones;
    // Notes the running total of tones before each key, so the difference between two neighbouring
    // waits is what one key sounded.
    console.onWait = [&](std::size_t) { tones.push_back(console.tones()); };
    runScript(console);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_EQ(frames.size(), steps.size() + 2);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        // Two frames come ahead of the steps, the main screen and the freshly opened list, so step
        // i shows in frame i + 2.
        const TextScreen& frame = frames[i + 2];
        EXPECT_EQ(currentTitle(frame), steps[i].current);
        EXPECT_EQ(titles(frame).front(), steps[i].firstShown);
        EXPECT_EQ(tones[i + 2] - tones[i + 1], steps[i].tones);
    }
    EXPECT_TRUE(statusBar(frames.back()).ends_with(" 26-45 of 45 by file\x18"));
}

TEST(MessageList, StepsThroughTheOrdersAndReversesEach) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    std::vector<std::string> keys{f4};
    // S reverses the order in force and s goes on to the next one, which starts forward again.
    for (std::size_t i = 0; i < testing::expectedOrders().size(); ++i) {
        keys.push_back("S");
        keys.push_back("s");
    }
    const std::vector<TextScreen> frames = run(keys);
    // The names in the status bar stand in the same sequence as expectedOrders(), since both are
    // read with the same index.
    const std::vector<std::string> shown{"file", "number", "date", "From", "To", "@ BBS", "size"};
    for (std::size_t i = 0; i < testing::expectedOrders().size(); ++i) {
        const testing::ExpectedOrder& order = testing::expectedOrders()[i];
        SCOPED_TRACE(order.key);
        // For i = 1 these are frame 3, by number, and frame 4, by number reversed.
        const TextScreen& forward = frames[1 + 2 * i];
        const TextScreen& backward = frames[2 + 2 * i];
        std::vector<std::string> expected;
        for (int m : order.positions) expected.push_back("Message " + std::to_string(m));
        EXPECT_EQ(titles(forward), expected);
        expected.clear();
        for (int m : order.reversed) expected.push_back("Message " + std::to_string(m));
        EXPECT_EQ(titles(backward), expected);
        EXPECT_TRUE(statusBar(forward).ends_with("of 7 by " + shown[i] + "\x18"));
        EXPECT_TRUE(statusBar(backward).ends_with("of 7 by " + shown[i] + "\x19"));
    }
    EXPECT_EQ(titles(frames.back()), messageRange(1, 7));  // s went round to the file's order
}

// The current message stays current through a new order, and on its row of the page.
TEST(MessageList, KeepsTheCurrentMessageThroughANewOrder) {
    ScratchDirectory scratch;
    writeNumbered(45);
    std::vector<std::string> keys{f4};
    // Twelve steps down from the head lead to Message 13 in frame 13, on the thirteenth row of the
    // page. Away from the head, a new order has to keep the message.
    keys.insert(keys.end(), 12, down);
    for (const char* order : {"S", "s", "s", "S"}) keys.push_back(order);
    const std::vector<TextScreen> frames = run(keys);
    ASSERT_EQ(frames.size(), 18u);
    EXPECT_EQ(currentTitle(frames[13]), "Message 13");
    EXPECT_EQ(currentRow(frames[13]), firstRow + 12);
    const TextScreen& reversed = frames[14];  // 45 down to 1
    EXPECT_EQ(currentTitle(reversed), "Message 13");
    // Reversed, Message 13 stands at place 33. To stay on the thirteenth row it needs the page to
    // begin at place 21, which is Message 25.
    EXPECT_EQ(titles(reversed).front(), "Message 25");
    EXPECT_EQ(currentRow(reversed), firstRow + 12);
    // The remaining frames are by number, by date and by date reversed.
    for (std::size_t frame = 15; frame < frames.size(); ++frame) {
        EXPECT_EQ(currentTitle(frames[frame]), "Message 13");
    }
}

TEST(MessageList, NarrowsByTheFiltersOfTheScriptModesAndSaysWhatIsWrong) {
    ScratchDirectory scratch;
    writeNumbered(45);
    // Enter is the 11th key, so frame 11 shows the first narrowing. Frame 13 is the prompt opened
    // again, frame 16 the refused filter and frame 18 the third prompt.
    const std::vector<TextScreen> frames =
        run({f4,    "f", "t", "o", " ", "S",   "Y",  "S", "O",    "P",
             enter, end, "f", " ", "x", enter, down, "f", escape, "F"});
    const TextScreen& narrowed = frames[11];
    // Every third message is to SYSOP, which leaves 15 of the 45.
    EXPECT_EQ(titles(narrowed),
              (messages({3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45})));
    EXPECT_TRUE(statusBar(narrowed).ends_with("1-15 of 15 by file\x18 \xB3 to SYSOP"))
        << statusBar(narrowed);
    EXPECT_EQ(statusBar(frames[13]), "Narrow: to SYSOP");  // the words given stand ready
    EXPECT_EQ(statusBar(frames[15]), "Narrow: to SYSOP x");
    EXPECT_EQ(statusBar(frames[16]), "Bad filter: no filter 'x'");
    EXPECT_EQ(titles(frames[16]).size(), 15u);  // the narrowing stays as it was
    // Down at the last message moves nothing, but it takes the error off the status bar and brings
    // the position and the filter back.
    EXPECT_TRUE(statusBar(frames[17]).ends_with("of 15 by file\x18 \xB3 to SYSOP"));
    // The prompt offers the filter in force, not the refused words with the x.
    EXPECT_EQ(statusBar(frames[18]), "Narrow: to SYSOP");
    const TextScreen& dropped = frames.back();
    // End had made Message 45 current within the narrowing; it stays current when F brings the
    // full list back, which therefore opens on its last page.
    EXPECT_EQ(currentTitle(dropped), "Message 45");
    EXPECT_TRUE(statusBar(dropped).ends_with("26-45 of 45 by file\x18"));
}

TEST(MessageList, FindsANumberAndATextInTheListsOrder) {
    ScratchDirectory scratch;
    writeNumbered(45);
    // Reversed, "message 2" is in 29, 28, ... 20 and then 2.
    const std::vector<TextScreen> frames =
        run({f4,  "S", "1", "0", "3",   "0", enter, "/", "m", "e",   "s", "s", "a",
             "g", "e", " ", "2", enter, "N", "n",   "9", "9", enter, "/", "q", enter});
    ASSERT_EQ(frames.size(), 27u);
    // Typing 1030 and Enter goes to that message number, also in a reversed list. It is where the
    // text search then starts from.
    EXPECT_EQ(currentTitle(frames[7]), "Message 30");
    EXPECT_EQ(statusBar(frames[17]), "Find: message 2");
    EXPECT_EQ(currentTitle(frames[18]), "Message 29");
    // N searches backwards: 30 to 45 lie before 29 in the reversed list and do not match, so the
    // search goes on from the far end, where Message 2 is the first hit.
    EXPECT_EQ(currentTitle(frames[19]), "Message 2");
    EXPECT_EQ(statusBar(frames[19]), "Search went on from the last message");
    // Forwards from 2 there is just Message 1 left, so the search starts over at 45 and comes down
    // to 29.
    EXPECT_EQ(currentTitle(frames[20]), "Message 29");
    EXPECT_EQ(statusBar(frames[20]), "Search went on from the first message");
    // A failed search, by number or by text, reports what was sought and leaves the current
    // message alone.
    EXPECT_EQ(statusBar(frames[23]), "No message number 99");
    EXPECT_EQ(statusBar(frames.back()), "Not found: q");
    EXPECT_EQ(currentTitle(frames.back()), "Message 29");
}

TEST(MessageList, ReadsTheCurrentMessageAndStepsInTheListsOrder) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    // By date: 6, 4, 2, 3, 5, 7, 1. From the head of the list, the head of each new order.
    const std::vector<TextScreen> frames =
        run({f4, "s", "s", home, down, enter, right, right, left, end, right, escape, escape});
    // The list opened at its head and no key has moved it, so the order by date begins with its
    // own first message, 6, not with Message 1.
    EXPECT_EQ(currentTitle(frames[3]), "Message 6");
    // The frame and the position in the file that the panel shows. From 4, Right leads to 2 and 3
    // and Left back to 2; End goes to 1, the last by date, where a further Right changes nothing.
    const std::vector<std::pair<std::size_t, std::string>> panels{
        {6, "Messaggio      4"}, {7, "Messaggio      2"},  {8, "Messaggio      3"},
        {9, "Messaggio      2"}, {10, "Messaggio      1"}, {11, "Messaggio      1"}};
    for (const auto& [frame, position] : panels) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(trimmed(rowText(frames[frame], 5)), position);
        // Row 3 held the column heads, so a blank row here shows that the panel has replaced the
        // list and not been drawn over it.
        EXPECT_EQ(trimmed(rowText(frames[frame], 3)), "");
        EXPECT_EQ(trimmed(rowText(frames[frame], 17)).substr(0, 5), "Title");
    }
    EXPECT_EQ(trimmed(rowText(frames[10], 17)), "Title          Message 1");
    EXPECT_EQ(currentTitle(frames[12]), "Message 1");  // back in the list at that message
    EXPECT_EQ(titles(frames[12]), messages({6, 4, 2, 3, 5, 7, 1}));
    EXPECT_EQ(frames.back(), frames.front());  // ESC: the main screen afresh
}

TEST(MessageList, ShowsWhatTheServerChangesAndMarksTheNewUntilTheListIsLeft) {
    ScratchDirectory scratch;
    writeNumbered(10);
    // The key x moves nothing in the list. It serves to carry the program from one wait to the
    // next, so that a change made at a wait can be seen in the following frame.
    ListConsole console({f4, down, down, "x", "x", "x", escape, f4});
    console.onWait = [](std::size_t frame) {
        // At this wait both Down keys have been handled and Message 3 is current; the first x is
        // the key about to be handed over.
        if (frame == 3) {
            MessageRecord record = samples::message('P', 'N', "SYSOP");
            record.number = 2000;
            record.title = samples::field<81>("Message new");
            samples::appendRecords(directoryFileName, {record});
        }
        if (frame == 5) {  // message 1 read, message 2 killed and packed away
            std::vector<MessageRecord> records;
            for (int m = 1; m <= 10; ++m) {
                if (m == 2) continue;
                MessageRecord record = samples::message('B', m == 1 ? 'Y' : 'N', "ALL");
                record.number = 1000 + m;
                record.date = 1800000000 + m;
                record.title = samples::field<81>("Message " + std::to_string(m));
                records.push_back(record);
            }
            // The appended message has to be written again with the same content, or it would
            // count as removed together with message 2.
            MessageRecord fresh = samples::message('P', 'N', "SYSOP");
            fresh.number = 2000;
            fresh.title = samples::field<81>("Message new");
            records.push_back(fresh);
            samples::writeDirectory("dirmes.new", records);
            // The rename puts the complete new directory in place of the old one in a single step.
            std::filesystem::rename("dirmes.new", directoryFileName);
        }
    };
    // DirectoryCheck::changedByTest goes with the tests whose hook writes to the directory while
    // the program runs.
    runScript(console, testing::DirectoryCheck::changedByTest);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(titles(frames[4]).back(), "Message new");
    // The new message is the eleventh and so stands ten rows below the first; it has both the mark
    // and the colours of a new one.
    EXPECT_EQ(rowText(frames[4], firstRow + 10)[markCell], '*');
    expectRowColours(frames[4], firstRow + 10, ColourRole::listNew);
    EXPECT_EQ(currentTitle(frames[4]), "Message 3");
    EXPECT_TRUE(statusBar(frames[4]).ends_with("1-11 of 11 by file\x18"));
    const TextScreen& packed = frames[6];
    std::vector<std::string> remaining = messages({1, 3, 4, 5, 6, 7, 8, 9, 10});
    remaining.push_back("Message new");
    EXPECT_EQ(titles(packed), remaining);
    // Message 3 is now second in the list, so the current row has followed the message and not its
    // place.
    EXPECT_EQ(currentTitle(packed), "Message 3");
    EXPECT_EQ(rowText(packed, firstRow + 9)[markCell], '*');
    // Message 1 was rewritten with status Y, and the two cells after the mark show type and status
    // together.
    EXPECT_EQ(rowText(packed, firstRow).substr(8, 2), "BY");
    EXPECT_EQ(rowText(frames.back(), firstRow + 9)[markCell], ' ');  // a new opening, no marks
}

// At the head of the list a new order shows its head, newest first in the date's reversed; there
// a message the server appends comes in on the first row, above the current message.
TEST(MessageList, AtItsHeadShowsTheHeadOfANewOrderAndWhatComesInThere) {
    ScratchDirectory scratch;
    writeNumbered(45);
    // The first s orders by number, the second by date, and S reverses that, so frame 4 has the
    // newest message first.
    ListConsole console({f4, "s", "s", "S", "x", escape});
    console.onWait = [](std::size_t frame) {
        if (frame != 4) return;
        MessageRecord newest = samples::message('B', 'N', "ALL");
        newest.number = 2000;
        // The latest of the 45 dates is 1800000045, so this one goes to the top of the reversed
        // order.
        newest.date = 1800000100;
        newest.title = samples::field<81>("Message new");
        samples::appendRecords(directoryFileName, {newest});
    };
    runScript(console, testing::DirectoryCheck::changedByTest);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_GE(frames.size(), 6u);
    // Message 1 was current at the head of the file's order. The head of the new order takes its
    // place as current, unlike the case of a message further down.
    EXPECT_EQ(titles(frames[4]).front(), "Message 45");
    EXPECT_EQ(currentRow(frames[4]), firstRow);
    EXPECT_TRUE(statusBar(frames[4]).ends_with("1-20 of 45 by date\x19"));
    EXPECT_EQ(titles(frames[5]).front(), "Message new");
    // What comes in above moves the current message down a row instead of taking over as current.
    EXPECT_EQ(currentTitle(frames[5]), "Message 45");
    EXPECT_EQ(currentRow(frames[5]), firstRow + 1);
    EXPECT_TRUE(statusBar(frames[5]).ends_with("1-20 of 46 by date\x19"));
}

// With the newest first, what the server appends comes in at its place in that order, marked as
// new, and a message whose date it changes moves to its new place.
TEST(MessageList, KeepsTheOrderInForceWhileTheServerChangesTheDirectory) {
    ScratchDirectory scratch;
    writeNumbered(10);
    ListConsole console({f4, "s", "s", "S", "x", "x", escape});
    console.onWait = [](std::size_t frame) {
        if (frame == 4) {
            MessageRecord newest = samples::message('B', 'N', "ALL");
            newest.number = 2000;
            // The ten dates run from 1800000001 to 1800000010; the two appended messages lie
            // beyond either end, so one has to come in first and the other last.
            newest.date = 1800000100;
            newest.title = samples::field<81>("Message new");
            MessageRecord oldest = newest;
            oldest.number = 2001;
            oldest.date = 1700000000;
            oldest.title = samples::field<81>("Message old");
            samples::appendRecords(directoryFileName, {newest, oldest});
        }
        if (frame == 5) {
            // The stream closes at the end of this block, which writes the bytes out before the
            // key is handed over. Opened for reading and writing, the file keeps its other
            // contents.
            std::fstream file(directoryFileName, std::ios::in | std::ios::out | std::ios::binary);
            const std::int32_t date = 1800000200;
            // One record stands ahead of message 1, so message 5 begins at 5 * recordLength. Just
            // the four bytes of its date are replaced.
            file.seekp(5 * recordLength + static_cast<std::streamoff>(recordPlace::date.offset));
            file.write(reinterpret_cast<const char*>(&date), sizeof date);
        }
    };
    runScript(console, testing::DirectoryCheck::changedByTest);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_GE(frames.size(), 7u);
    std::vector<std::string> appended = messages({10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    appended.insert(appended.begin(), "Message new");
    appended.push_back("Message old");
    EXPECT_EQ(titles(frames[5]), appended);
    EXPECT_EQ(rowText(frames[5], firstRow)[markCell], '*');
    EXPECT_TRUE(statusBar(frames[5]).ends_with("1-12 of 12 by date\x19"));
    std::vector<std::string> moved = messages({10, 9, 8, 7, 6, 4, 3, 2, 1});
    // The new date of Message 5, 1800000200, is later than the 1800000100 of the appended message,
    // so it passes that one as well and heads the list.
    moved.insert(moved.begin(), {"Message 5", "Message new"});
    moved.push_back("Message old");
    EXPECT_EQ(titles(frames[6]), moved);
}

}  // namespace
}  // namespace vesk
