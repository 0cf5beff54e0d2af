// The whole program in-process: start-up, the main screen, the command loop and the exit screen.
#include "program/program.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "directory/record_counter.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

using testing::expectReport;
using testing::mainMenu;
using testing::runScript;
using testing::ScratchDirectory;

// The text is 67 characters long and starts at column 4, after three blocks, so the count's
// leading blank falls in column 71. That is index 70 of the row's text, where the tests below cut.
const std::string title = "  MORAV Server KVX Ver 5.14b - DYRMES.SYS Analyse  -  Total Msg N# ";

void writeBytes(std::size_t size) {
    // truncate() does not create a file, so an empty directory is written first for it to resize.
    // Lengthening leaves a hole that reads as zeros, which lets a test ask for gigabytes without
    // writing them.
    samples::writeDirectory("dirmes.sys", {});
    ::truncate("dirmes.sys", static_cast<off_t>(size));
}

// The name is relative, so each caller makes its ScratchDirectory before it writes.
void writeMessages(int count) {
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(count));
}

// The script is empty, so no ESC ends the program, and frame 0 is the screen as it stood before
// any key. The file must be written before runScript, since start-up counts it.
TextScreen mainScreenOf(int messages) {
    writeMessages(messages);
    HeadlessConsole console;
    EXPECT_FALSE(runScript(console).ended);
    return console.frames().at(0);
}

struct Colours {
    int foreground;
    int background;
};

// Rows and columns count from 1 and both ends are included, whereas indices into rowText count
// from 0: column 71 is index 70. Only colours are compared, so the caller checks the characters.
void expectColours(const TextScreen& screen, int row, int from, int to, Colours colours) {
    for (int column = from; column <= to; ++column) {
        SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
        EXPECT_EQ(cellAt(screen, row, column).foreground, colours.foreground);
        EXPECT_EQ(cellAt(screen, row, column).background, colours.background);
    }
}

// The colours go from left to right and are foregrounds on black, whatever the background of the
// rest of the row.
void expectBlocks(const TextScreen& screen, int row, int column, std::array<int, 3> colours) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cellAt(screen, row, column + i).character, 0xDB);
        expectColours(screen, row, column + i, column + i,
                      {colours[static_cast<std::size_t>(i)], black});
    }
}

TEST(MainScreen, HeaderMenuAndWorkingArea) {
    ScratchDirectory scratch;
    const TextScreen screen = mainScreenOf(499);
    const std::string row1 = rowText(screen, 1);
    // Only the first 50 columns are compared as text, 16 of name and version and 34 blanks. The
    // other 30 are held to their number and their colours alone.
    EXPECT_EQ(row1.substr(0, 50), "VESK.EXE Ver 1.0" + std::string(34, ' '));
    EXPECT_EQ(row1.size(), 80u);
    expectColours(screen, 1, 1, 80, {brightWhite, blue});

    // The 67 characters of the title, 5 of " 499 " and 2 blanks fill columns 4 to 77, which puts
    // the right-hand blocks at 78 to 80, flush with the edge.
    EXPECT_EQ(rowText(screen, 2).substr(3, 67 + 5 + 2), title + " 499 " + "  ");
    expectBlocks(screen, 2, 1, {blue, brightWhite, red});
    expectColours(screen, 2, 4, 77, {brightWhite, blue});
    expectBlocks(screen, 2, 78, {green, brightWhite, red});

    for (int row = 3; row <= 24; ++row) EXPECT_EQ(rowText(screen, row), std::string(80, ' '));
    EXPECT_EQ(rowText(screen, 25),
              std::string(8, ' ') + std::string{mainMenu} + std::string(10, ' '));
    expectColours(screen, 25, 1, 80, {brightWhite, blue});
    // Rows 3 and 24 are blank as well but lie outside the window, which ends one row short of them
    // on either side.
    EXPECT_EQ(screen.windowTop, 4);
    EXPECT_EQ(screen.windowBottom, 23);
}

// The count's width moves the right-hand blocks; four digits run on into row 3.
TEST(MainScreen, CountWidthPlacesTheRightBlocks) {
    ScratchDirectory scratch;
    TextScreen screen = mainScreenOf(0);
    // One digit takes 3 columns with its blanks, and 2 more blanks follow: columns 71 to 75. The
    // blocks then stand at 76 to 78, and columns 79 and 80 are left over in the row's own colours.
    EXPECT_EQ(rowText(screen, 2).substr(70, 5), " 0   ");
    expectBlocks(screen, 2, 76, {green, brightWhite, red});
    EXPECT_EQ(rowText(screen, 2).substr(78), "  ");
    expectColours(screen, 2, 79, 80, {brightWhite, blue});

    screen = mainScreenOf(1000);
    // Four digits take 6 columns and the 2 blanks bring that to column 78, so just two blocks fit
    // in row 2 and the red one wraps to column 1 of row 3.
    EXPECT_EQ(rowText(screen, 2).substr(70, 8), " 1000   ");
    EXPECT_EQ(cellAt(screen, 2, 79), (Cell{0xDB, green, black}));
    EXPECT_EQ(cellAt(screen, 2, 80), (Cell{0xDB, brightWhite, black}));
    EXPECT_EQ(cellAt(screen, 3, 1), (Cell{0xDB, red, black}));
}

TEST(MainScreen, KeysThatNameNoCommandAreDropped) {
    ScratchDirectory scratch;
    writeMessages(20);
    HeadlessConsole console({key('a'), testing::enter, key('7'), testing::functionKey(9),
                             extendedKey(scanCode::up), extendedKey(scanCode::home),
                             testing::functionKey(10)});
    EXPECT_FALSE(runScript(console).ended);
    // Seven keys give eight frames, the screen before the first key and the one after each key. A
    // key that drew something would show in its own frame, even if a later key wiped it out.
    ASSERT_EQ(console.frames().size(), 8u);
    for (const TextScreen& frame : console.frames()) EXPECT_EQ(frame, console.frames().front());
    EXPECT_EQ(console.tones(), 0);
}

struct StartUpCase {
    std::size_t bytes;
    float lastRecord;
};

TEST(StartUp, CountsCompleteRecords) {
    const StartUpCase cases[] = {
        {0, 1}, {194, 1}, {193, 1}, {194 * 2, 2}, {194 * 500, 500}, {194 * 500 + 193, 500},
    };
    // The expected value is the number of whole 194-byte records, but never less than 1. So 193
    // bytes hold no whole record and still give 1, while 97,193 bytes hold 500 and a part that is
    // dropped.
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytes << " bytes");
        ScratchDirectory scratch;
        writeBytes(c.bytes);
        HeadlessConsole console;
        // startUp is called directly, not through runScript, so the waiting message is still on
        // row 25 when it is checked.
        Program program{Display{TextScreen{}, console}, 0};
        startUp(program);
        EXPECT_EQ(program.lastRecord, c.lastRecord);
        EXPECT_EQ(rowText(program.display.screen, 25).substr(0, 21), "One moment please ...");
    }
}

// The server makes its index under its own owner; the program only reads what is there, and a
// missing index is an empty one until the server has made it.
TEST(StartUp, MissingDirectoryIsReadAsEmptyAndNotCreated) {
    ScratchDirectory scratch;
    HeadlessConsole console;
    EXPECT_FALSE(runScript(console).ended);
    EXPECT_EQ(rowText(console.frames().at(0), 2).substr(70, 3), " 0 ");
    EXPECT_FALSE(std::filesystem::exists("dirmes.sys"));
}

TEST(StartUp, NeverChangesTheDirectory) {
    ScratchDirectory scratch;
    writeMessages(300);
    // The whole contents are compared, so a rewrite that kept the file's length would be noticed
    // too.
    const std::string before = testing::fileBytes("dirmes.sys");
    HeadlessConsole console({testing::functionKey(1), key('x'), testing::functionKey(3),
                             extendedKey(scanCode::end), escape, escape},
                            HeadlessConsole::AfterScript::escape);
    EXPECT_TRUE(runScript(console).ended);
    EXPECT_EQ(testing::fileBytes("dirmes.sys"), before);
}

TEST(StartUp, UnreadableDirectoryEndsWithItsReport) {
    ScratchDirectory scratch;
    // A directory under the file's name fails for any user, while taking away read permission
    // would not stop root.
    std::filesystem::create_directory("dirmes.sys");
    HeadlessConsole console;
    const testing::RunOutcome outcome = runScript(console);
    ASSERT_TRUE(outcome.ended);
    expectReport(outcome.end, 75, "Path/File access error", "dirmes.sys: not a regular file");
    EXPECT_TRUE(console.frames().empty());
}

// Single precision cannot count past 16,777,216; a sparse file stands in for such a directory.
TEST(StartUp, DirectoryTooLargeToCountIsOutOfRange) {
    ScratchDirectory scratch;
    // The cast comes before the multiplication because some 16.8 million records of 194 bytes make
    // over 3 GB, more than a 32-bit int holds.
    writeBytes(static_cast<std::size_t>(lastCountableRecord - 1) * recordLength);
    HeadlessConsole console;
    const testing::RunOutcome outcome = runScript(console);
    ASSERT_TRUE(outcome.ended);
    expectReport(outcome.end, 9, "Subscript out of range",
                 "dirmes.sys: more than 16,777,213 messages");
    EXPECT_TRUE(console.frames().empty());
    // Refused from its length, before a pass whose mark would have moved for every record.
    EXPECT_LT(console.presents(), 10);
}

// Grows the directory to more records than single precision counts once the start-up count has
// begun, as a server could.
class GrowingConsole : public HeadlessConsole {
  public:
    // The test allows half of this, 10,000 presents, above the limit. A count that stops at the
    // limit stays under that bound, and one that went on through all the added records would pass
    // it.
    static constexpr int beyond = 20000;  // records past the last countable one

    void present(const TextScreen& screen) override {
        HeadlessConsole::present(screen);
        // The base class is called first, so presents() already includes this screen. Testing for
        // equality makes the file grow once, not at every later screen.
        if (presents() == 3) {
            std::filesystem::resize_file(
                "dirmes.sys",
                static_cast<std::uintmax_t>(lastCountableRecord + beyond) * recordLength);
        }
    }
};

// The count that has begun on a countable directory still ends where single precision stops
// counting, should the file grow past it meanwhile.
TEST(StartUp, DirectoryGrownBeyondCountingDuringTheCountIsOutOfRange) {
    ScratchDirectory scratch;
    // Ten messages pass the check of the length at start-up, and the count is still under way when
    // the third screen grows the file.
    samples::writeDirectory("dirmes.sys", samples::realisticMessages(10));
    GrowingConsole console;
    const testing::RunOutcome outcome = runScript(console, testing::DirectoryCheck::changedByTest);
    ASSERT_TRUE(outcome.ended);
    expectReport(outcome.end, 9, "Subscript out of range",
                 "dirmes.sys: more than 16,777,213 messages");
    // It stopped there, its mark shown once a record, and did not step on through the rest.
    EXPECT_LT(console.presents(),
              static_cast<long>(lastCountableRecord) + GrowingConsole::beyond / 2);
}

// Keeps every screen the exit sequence shows.
class FilmingConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;
    void flush(const TextScreen& screen) override {
        HeadlessConsole::flush(screen);
        // push_back stores a copy, so later drawing does not alter the screens already filmed.
        film.push_back(screen);
    }
    std::vector<TextScreen> film;
};

TEST(ExitScreen, ShowsTheCreditsAndScrollsThemOff) {
    ScratchDirectory scratch;
    writeMessages(5);
    FilmingConsole console({escape});
    const testing::RunOutcome outcome = runScript(console);
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.end.status, 0);
    EXPECT_TRUE(outcome.end.report.empty());

    auto credits = std::find_if(console.film.begin(), console.film.end(), [](const TextScreen& s) {
        return rowText(s, 17).substr(18, 14) == "With thanks to";
    });
    // This has to be an ASSERT: the lines below dereference the iterator, which must not be done
    // at the end of the film.
    ASSERT_NE(credits, console.film.end());
    EXPECT_EQ(rowText(*credits, 19).substr(26, 25), "73 de N0CALL Sam Operator");
    EXPECT_EQ(rowText(*credits, 21).substr(24, 30), "N0CALL N0BBS.#NOWHERE.XXX.EURO");
    expectColours(*credits, 17, 19, 60, {lightGrey, black});
    EXPECT_EQ(credits->cursorRow, 22);

    // The credits leave the top of the screen before the last of the 27 lines.
    const TextScreen& beforeLast = console.film.at(console.film.size() - 3);
    // This screen is third from the end, so two more are shown after the picture is already blank.
    // With fewer than three screens the index would wrap round and at() would throw.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(rowText(beforeLast, row), std::string(80, ' '));
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(rowText(console.lastScreen(), row), std::string(80, ' '));
    // A pause of 1000 ms and 27 lines of 30 ms make 1810 ms. The time is read from the console's
    // clock, so it can be compared exactly.
    EXPECT_EQ(console.elapsed(), std::chrono::milliseconds(1000 + 27 * 30));
}

TEST(ExitScreen, EscapeEndsThePauseAtOnceAndTheScrollAtTheNextLine) {
    ScratchDirectory scratch;
    writeMessages(5);
    using std::chrono::milliseconds;
    struct Press {
        milliseconds at;  // after the ESC that starts the exit screen
        std::string key;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        milliseconds elapsed;  // the whole exit screen, on the console's clock
        int keysLeft = 0;
    };
    // An ESC in the pause ends everything at its own time, but in the scroll it waits for the line
    // to finish. Lines end at 1030 and 1060 ms, so presses at 1040 and 1045 both give 1060. Other
    // keys shorten nothing.
    const Case cases[] = {
        {"ESC ESC", {{milliseconds(0), escape}}, milliseconds(0)},
        {"ESC in the pause", {{milliseconds(400), escape}}, milliseconds(400)},
        {"another key in the pause, then ESC",
         {{milliseconds(100), key('x')}, {milliseconds(600), escape}},
         milliseconds(600)},
        {"another key in the pause", {{milliseconds(100), key('x')}}, milliseconds(1000 + 27 * 30)},
        {"ESC during the scroll", {{milliseconds(1045), escape}}, milliseconds(1000 + 2 * 30)},
        {"another key, then ESC during the scroll",
         {{milliseconds(1010), key('x')}, {milliseconds(1040), escape}},
         milliseconds(1000 + 2 * 30)},
        {"ESC after the last line",
         {{milliseconds(5000), escape}},
         milliseconds(1000 + 27 * 30),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessConsole console({escape});
        // The ESC given to the constructor starts the exit screen, and these presses are timed
        // from there.
        for (const Press& press : c.presses) console.addKeysAt(press.at, {press.key});
        ASSERT_TRUE(runScript(console).ended);
        EXPECT_EQ(console.elapsed(), c.elapsed);
        // Keys pressed during the exit screen are used up, whether they end it or not. The press
        // at 5000 ms comes after the end at 1810 ms and is the one left over.
        EXPECT_EQ(console.keysLeft(), c.keysLeft);
        // However early ESC cuts the sequence short, the screen must still be left blank.
        for (int row = 1; row <= screenRows; ++row)
            EXPECT_EQ(rowText(console.lastScreen(), row), std::string(80, ' '));
    }
}

}  // namespace
}  // namespace vesk
