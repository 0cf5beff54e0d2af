// The F3 browser as the whole program runs it on the headless console: which record each key shows,
// the tones at the bounds, keys that change nothing, a directory with no message, and a file that
// the server changes while the browser runs.
#include "views/browser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/number_text.hpp"
#include "program_harness.hpp"
#include "sample_records.hpp"
#include "views/detail_panel.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;
// The tests that play the server change the directory while the program runs.
constexpr auto changedByTest = testing::DirectoryCheck::changedByTest;

const std::string right = extendedKey(scanCode::right);
const std::string left = extendedKey(scanCode::left);
const std::string down = extendedKey(scanCode::down);
const std::string up = extendedKey(scanCode::up);
const std::string home = extendedKey(scanCode::home);
const std::string end = extendedKey(scanCode::end);
const std::string f3 = functionKey(3);

const std::string helpLine = "["s + '\x1A' + "] Msg+1  [" + '\x1B' + "] Msg-1  [" + '\x19' +
                             "] Msg+10  [" + '\x18' +
                             "] Msg-10  [HOME] First  [END] Last [ESC] End";

// A headless console that notes the tone count at every wait and lets a test act on the files
// right before the key of a wait is handed over.
class BrowsingConsole : public HeadlessConsole {
  public:
    using HeadlessConsole::HeadlessConsole;

    std::function<void(std::size_t frame)> onWait;
    std::vector<int> tonesAtWait;

    std::string waitKey() override {
        tonesAtWait.push_back(tones());
        if (onWait) onWait(tonesAtWait.size() - 1);
        return HeadlessConsole::waitKey();
    }

    int tonesAfter(std::size_t frame) const {
        return tonesAtWait.at(frame + 1) - tonesAtWait.at(frame);
    }
};

void rewriteRecord(int k, const MessageRecord& record) {
    std::fstream file(directoryFileName, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(k - 1) * recordLength);
    const RecordBuffer bytes = samples::encodeRecord(record);
    file.write(bytes.data(), recordLength);
    ASSERT_TRUE(file.good());
}

MessageRecord rewritten(MessageRecord record) {
    record.status = 'K';
    record.title = samples::field<81>("Rewritten by the server");
    return record;
}

bool directoryIsOpen() {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.filename() == directoryFileName) return true;
    }
    return false;
}

// Characters and colours alike.
bool sameRow(const TextScreen& a, const TextScreen& b, int row) {
    for (int column = 1; column <= screenColumns; ++column) {
        if (!(cellAt(a, row, column) == cellAt(b, row, column))) return false;
    }
    return true;
}

void expectHelpLine(const TextScreen& frame) {
    EXPECT_EQ(rowText(frame, statusRow), helpLine);
    for (int column = 1; column <= screenColumns; ++column) {
        const Cell& cell = cellAt(frame, statusRow, column);
        ASSERT_EQ(cell.foreground, brightWhite) << "column " << column;
        ASSERT_EQ(cell.background, blue) << "column " << column;
    }
}

// The header of the main screen above, the record's panel in the working area, the help line below.
void expectBrowserScreen(const TextScreen& frame, const TextScreen& mainScreen,
                         const TextScreen& panel) {
    for (int row = 1; row <= 3; ++row) {
        EXPECT_TRUE(sameRow(frame, mainScreen, row)) << "row " << row;
    }
    for (int row = 4; row <= 24; ++row) {
        EXPECT_EQ(rowText(frame, row), rowText(panel, row)) << "row " << row;
        EXPECT_TRUE(sameRow(frame, panel, row)) << "colours of row " << row;
    }
    expectHelpLine(frame);
}

TextScreen panelOf(const MessageRecord& record, int k) {
    TextScreen panel;
    setTextWindow(panel, 4, 23);
    showMessage(panel, record, static_cast<float>(k));
    return panel;
}

void expectShows(const TextScreen& frame, const TextScreen& mainScreen,
                 const std::vector<MessageRecord>& messages, int k) {
    SCOPED_TRACE(::testing::Message() << "record " << k);
    const std::string position = "Messaggio     " + numberText(static_cast<float>(k - 1)) + " ";
    EXPECT_EQ(rowText(frame, 5).substr(0, position.size()), position);
    expectBrowserScreen(frame, mainScreen,
                        panelOf(messages.at(static_cast<std::size_t>(k - 2)), k));
}

std::vector<std::string> script(const std::vector<std::string>& approach, const std::string& key) {
    std::vector<std::string> keys{f3};
    keys.insert(keys.end(), approach.begin(), approach.end());
    keys.push_back(key);
    return keys;
}

TEST(Browser, StartsAtTheFirstMessage) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(5);
    samples::writeDirectory(directoryFileName, messages);
    HeadlessConsole console({f3});
    EXPECT_FALSE(runScript(console).ended);
    ASSERT_EQ(console.frames().size(), 2u);
    expectShows(console.frames()[1], console.frames()[0], messages, 2);
    EXPECT_EQ(console.tones(), 0);
}

// Twelve messages: records 2 to 13. Each case reaches a record without a tone, then presses one
// key. The record on show is rewritten in the file right before that key, so a key that must not
// redraw would give itself away by showing the new contents.
struct KeyCase {
    const char* name;
    std::vector<std::string> approach;
    int from;
    std::string key;
    int shown;
    int tones;
};

std::vector<KeyCase> keyCases() {
    const std::vector<std::string> toLast{end};
    return {
        {"right at the first", {}, 2, right, 3, 0},
        {"down at the first", {}, 2, down, 12, 0},
        {"left at the first", {}, 2, left, 2, 1},
        {"up at the first", {}, 2, up, 2, 1},
        {"home at the first", {}, 2, home, 2, 0},
        {"end at the first", {}, 2, end, 13, 0},
        {"left inside", {right, right, right}, 5, left, 4, 0},
        {"up at 7 stops at the first", {right, right, right, right, right}, 7, up, 2, 1},
        {"home inside", {down}, 12, home, 2, 0},
        {"down three before the last", {end, left, left, left}, 10, down, 13, 1},
        {"up at the last", toLast, 13, up, 3, 0},
        {"right at the last", toLast, 13, right, 13, 1},
        {"down at the last", toLast, 13, down, 13, 1},
        {"end at the last", toLast, 13, end, 13, 0},
    };
}

TEST(Browser, KeysMoveWithinTheBoundsAndToneAtThem) {
    for (const KeyCase& c : keyCases()) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<MessageRecord> messages = samples::realisticMessages(12);
        samples::writeDirectory(directoryFileName, messages);
        BrowsingConsole console(script(c.approach, c.key));
        const std::size_t atKey = c.approach.size() + 1;
        console.onWait = [&](std::size_t frame) {
            if (frame == atKey) {
                rewriteRecord(c.from, rewritten(messages[static_cast<std::size_t>(c.from - 2)]));
            }
        };
        EXPECT_FALSE(runScript(console, changedByTest).ended);

        const auto& frames = console.frames();
        ASSERT_EQ(frames.size(), atKey + 2);
        expectShows(frames[atKey], frames[0], messages, c.from);
        EXPECT_EQ(console.tonesAtWait[atKey], 0);
        EXPECT_EQ(console.tonesAfter(atKey), c.tones);
        if (c.shown == c.from) {
            EXPECT_EQ(frames[atKey + 1], frames[atKey]);
        } else {
            expectShows(frames[atKey + 1], frames[0], messages, c.shown);
        }
    }
}

TEST(Browser, KeysOutsideTheTableChangeNothing) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(12);
    samples::writeDirectory(directoryFileName, messages);
    const std::vector<std::string> idle{key('a'),
                                        key('Q'),
                                        key('#'),
                                        testing::enter,
                                        key(' '),
                                        functionKey(1),
                                        functionKey(3),
                                        functionKey(5),
                                        extendedKey(scanCode::f12),
                                        extendedKey(scanCode::pageUp),
                                        extendedKey(scanCode::pageDown),
                                        extendedKey(scanCode::insert),
                                        extendedKey(scanCode::del)};
    BrowsingConsole console({f3, right, right});
    console.addKeys(idle);
    // Record 4 is on show from frame 3 on; if any of the keys read it again, the new text would
    // show.
    console.onWait = [&](std::size_t frame) {
        if (frame == 3) rewriteRecord(4, rewritten(messages[2]));
    };
    EXPECT_FALSE(runScript(console, changedByTest).ended);

    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 4 + idle.size());
    expectShows(frames[3], frames[0], messages, 4);
    for (std::size_t i = 0; i < idle.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "key " << i);
        EXPECT_EQ(frames[4 + i], frames[3]);
    }
    EXPECT_EQ(console.tones(), 0);
}

TEST(Browser, OneMessageOnlyTonesAtEveryArrow) {
    struct Press {
        std::string key;
        int tones;
    };
    const std::vector<Press> presses{{right, 1}, {left, 1}, {down, 1},
                                     {up, 1},    {home, 0}, {end, 0}};
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(1);
    samples::writeDirectory(directoryFileName, messages);
    BrowsingConsole console({f3});
    for (const Press& press : presses) console.addKeys({press.key});
    EXPECT_FALSE(runScript(console).ended);

    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 2 + presses.size());
    expectShows(frames[1], frames[0], messages, 2);
    for (std::size_t i = 0; i < presses.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "key " << i);
        EXPECT_EQ(frames[2 + i], frames[1]);
        EXPECT_EQ(console.tonesAfter(1 + i), presses[i].tones);
    }
}

// With no message record the first read is short: the panel stays blank, and the first extended
// key changes the record whatever it is, so the next pass ends the program.
TEST(Browser, WithoutMessagesTheFirstExtendedKeyEndsTheProgram) {
    struct Press {
        std::string key;
        int tones;
    };
    const std::vector<Press> presses{
        {right, 1}, {down, 1}, {home, 1}, {functionKey(5), 1}, {extendedKey(scanCode::pageDown), 1},
        {left, 2},  {up, 2},   {end, 2}};
    const std::vector<std::pair<const char*, std::function<void()>>> directories{
        {"empty file", [] { std::ofstream{directoryFileName}; }},
        {"header only", [] { samples::writeDirectory(directoryFileName, {}); }},
        {"no file", [] {}},
    };
    for (const auto& [name, makeDirectory] : directories) {
        for (const Press& press : presses) {
            SCOPED_TRACE(::testing::Message()
                         << name << ", key code " << static_cast<int>(press.key[1]));
            ScratchDirectory scratch;
            makeDirectory();
            HeadlessConsole console({f3, key('x'), press.key});
            const auto outcome = runScript(console);
            EXPECT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.end.status, 0);
            EXPECT_TRUE(outcome.end.report.empty());
            EXPECT_EQ(console.tones(), press.tones);
            EXPECT_EQ(console.keysLeft(), 0);
            const auto& frames = console.frames();
            ASSERT_EQ(frames.size(), 3u);
            expectBrowserScreen(frames[1], frames[0], TextScreen{});
            EXPECT_EQ(frames[2], frames[1]);
        }
    }
}

TEST(Browser, WithoutMessagesEscapeStillReturnsToTheMainScreen) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, {});
    HeadlessConsole console({f3, escape});
    EXPECT_FALSE(runScript(console).ended);
    ASSERT_EQ(console.frames().size(), 3u);
    EXPECT_EQ(console.frames()[2], console.frames()[0]);
    EXPECT_EQ(console.tones(), 0);
}

// The server shortens the file while record 2 is on show. End still goes to the last record found
// at start-up; its read comes back short and shows what is left of it, or nothing once its type
// byte is gone. A key that keeps the record changes nothing; the next change of record meets the
// end of the file.
TEST(Browser, AFileShortenedWhileBrowsingEndsAtTheNextChange) {
    struct Shortening {
        const char* name;
        std::uintmax_t length;
        std::size_t bytesLeftOfRecord7;
    };
    const std::vector<Shortening> cases{
        {"to three messages", 4 * recordLength, 0},
        {"into the last record", 6 * recordLength + 20, 20},
    };
    for (const Shortening& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<MessageRecord> messages = samples::realisticMessages(6);
        samples::writeDirectory(directoryFileName, messages);
        BrowsingConsole console({f3, end, right, left, home});
        console.onWait = [&](std::size_t frame) {
            if (frame == 1) fs::resize_file(directoryFileName, c.length);
        };
        const auto outcome = runScript(console, changedByTest);
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.end.status, 0);

        RecordBuffer remains{};
        const RecordBuffer whole = samples::encodeRecord(messages[5]);
        std::copy_n(whole.begin(), c.bytesLeftOfRecord7, remains.begin());
        const TextScreen blank;
        const auto& frames = console.frames();
        ASSERT_EQ(frames.size(), 4u);
        expectBrowserScreen(frames[2], frames[0],
                            c.bytesLeftOfRecord7 == 0 ? blank : panelOf(decodeRecord(remains), 7));
        EXPECT_EQ(frames[3], frames[2]);
        EXPECT_EQ(console.tonesAfter(2), 1);
    }
}

TEST(Browser, ARecordRewrittenWhileAwayShowsItsNewContents) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(4);
    samples::writeDirectory(directoryFileName, messages);
    // Record 2 is rewritten while record 3 is on show, and again while record 5 is.
    std::vector<MessageRecord> firstChange = messages;
    firstChange[0] = rewritten(messages[0]);
    std::vector<MessageRecord> secondChange = firstChange;
    secondChange[0].status = 'A';
    BrowsingConsole console({f3, right, left, end, home});
    console.onWait = [&](std::size_t frame) {
        if (frame == 2) rewriteRecord(2, firstChange[0]);
        if (frame == 4) rewriteRecord(2, secondChange[0]);
    };
    EXPECT_FALSE(runScript(console, changedByTest).ended);
    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 6u);
    expectShows(frames[1], frames[0], messages, 2);
    expectShows(frames[3], frames[0], firstChange, 2);
    expectShows(frames[5], frames[0], secondChange, 2);
}

// Messages the server appends while the browser runs lie beyond the bound found at start-up.
TEST(Browser, TheBoundStaysAtTheStartUpCount) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(3);
    samples::writeDirectory(directoryFileName, messages);
    BrowsingConsole console({f3, end, right});
    console.onWait = [&](std::size_t frame) {
        if (frame == 1) samples::appendRecords(directoryFileName, samples::realisticMessages(5, 9));
    };
    EXPECT_FALSE(runScript(console, changedByTest).ended);
    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 4u);
    expectShows(frames[2], frames[0], messages, 4);
    EXPECT_EQ(frames[3], frames[2]);
    EXPECT_EQ(console.tonesAfter(2), 1);
}

TEST(Browser, EscapeClosesTheDirectoryAndTheNextF3StartsAgain) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(8);
    samples::writeDirectory(directoryFileName, messages);
    BrowsingConsole console({f3, right, down, escape, f3});
    std::vector<bool> openAtWait;
    console.onWait = [&](std::size_t) { openAtWait.push_back(directoryIsOpen()); };
    EXPECT_FALSE(runScript(console).ended);

    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 6u);
    expectShows(frames[3], frames[0], messages, 9);
    EXPECT_EQ(frames[4], frames[0]);
    expectShows(frames[5], frames[0], messages, 2);
    EXPECT_EQ(openAtWait, (std::vector<bool>{false, true, true, true, false, true}));
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

std::string positionRow(const TextScreen& screen) {
    const std::string text = rowText(screen, 5);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The tone marks what was not found, and the last text outlives the browser: `n` in the next F3
// looks for it again.
TEST(BrowserSearch, TonesAtWhatIsNotFoundAndKeepsTheLastTextFromOneBrowseToTheNext) {
    ScratchDirectory scratch;
    std::vector<MessageRecord> messages = samples::realisticMessages(12);
    for (MessageRecord& message : messages) message.title = samples::field<81>("plain");
    messages[6].title = samples::field<81>("the wanted one");
    messages[6].number = 777;
    samples::writeDirectory(directoryFileName, messages);

    HeadlessConsole console({f3,       key('/'),       key('Z'),       key('Q'), testing::enter,
                             key('8'), testing::enter, key('/'),       key('W'), key('a'),
                             key('N'), key('t'),       testing::enter, escape,   f3,
                             key('n'), key('7'),       key('7'),       key('7'), testing::enter});
    EXPECT_FALSE(runScript(console).ended);
    const std::vector<TextScreen>& frames = console.frames();
    ASSERT_EQ(frames.size(), 21u);
    EXPECT_EQ(rowText(frames[5], statusRow).substr(0, 11), "Not found: ");
    EXPECT_EQ(rowText(frames[7], statusRow).substr(0, 19), "No message number 8");
    EXPECT_EQ(positionRow(frames[13]), "Messaggio      7");
    EXPECT_EQ(positionRow(frames[16]), "Messaggio      7");  // the next F3 found it with n
    EXPECT_EQ(positionRow(frames[20]), "Messaggio      7");  // and by its number from the start
    EXPECT_EQ(console.tones(), 2);
}

}  // namespace
}  // namespace vesk
