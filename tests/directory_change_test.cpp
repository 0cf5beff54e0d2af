// The server changes the file while a view reads it: cut or extended during F1 and F2, cut while
// the browser shows a record beyond the new end, made while the views run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bulletins.hpp"
#include "directory/message_directory.hpp"
#include "fault_child.hpp"
#include "model/number_text.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "views/status_bar.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using namespace testing::faults;
using testing::bulletinsTo;
using testing::fileBytes;
using testing::functionKey;
using testing::runScript;
using testing::ScratchDirectory;

// The F1 panel of a directory that holds exactly these messages and does not change: what a pass
// that counted just them must show.
TextScreen panelOfUnchanged(const std::vector<MessageRecord>& messages) {
    ScratchDirectory elsewhere;
    writeMessages(messages);
    HeadlessConsole console({functionKey(1)});
    runScript(console);
    return console.frames().at(1);
}

void expectSamePanel(const TextScreen& shown, const TextScreen& expected) {
    for (int row = 3; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(shown, row), rowText(expected, row)) << "row " << row;
    }
}

// The F1 pass reads records 2, 3, ... a block at a time until a read comes back short. The server
// cuts or extends the file while the mark shows record `atRecord`, before that record is taken:
// what the pass has read stays counted, the rest of the block it stands in included, and from the
// next read on it counts what the file holds.
TEST(DirectoryChanges, DuringTheF1Pass) {
    struct Case {
        const char* name;
        std::int64_t atRecord;
        std::int64_t keptMessages;  // the file is cut behind the header and these
        std::int64_t appended;      // messages added at the end
        int trailingBytes;          // of a record cut in the middle
    };
    constexpr std::int64_t block = blockRecords;
    constexpr std::int64_t secondBlock = 2 + block;  // the first record of the second block
    constexpr std::int64_t originalMessages = 2 * block + 10;
    const Case cases[] = {
        {"cut inside the block the pass stands in", secondBlock + 5, block + 3, 0, 100},
        {"cut where the next block starts", secondBlock, block - 10, 0, 0},
        {"cut to the header alone", 4, 0, 0, 0},
        {"cut inside the record about to be read", secondBlock, block, 0, 150},
        {"cut behind the block the pass stands in, then extended", secondBlock + 5, 2 * block, 6,
         0},
        {"extended", 4, originalMessages, 6, 0},
        {"extended by a part of a record only", 4, originalMessages, 0, 193},
    };
    const std::vector<MessageRecord> all = samples::realisticMessages(originalMessages + 6, 5);
    const auto at = [&](std::int64_t index) { return all.begin() + index; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<MessageRecord> original(all.begin(), at(originalMessages));
        writeMessages(original);

        std::vector<MessageRecord> held(all.begin(), at(c.keptMessages));
        held.insert(held.end(), at(originalMessages), at(originalMessages + c.appended));
        const RecordBuffer header = samples::headerRecord();
        const std::string changed = std::string(header.data(), header.size()) + recordBytes(held) +
                                    std::string(static_cast<std::size_t>(c.trailingBytes), 'B');

        EventConsole console({functionKey(1), key('x')});
        MarkCounter marks{analysingNotice};
        console.onPresent = [&](const TextScreen& screen) {
            if (marks.counts(screen) && marks.marks == c.atRecord - 1) {
                std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << changed;
            }
        };
        runScript(console, testing::DirectoryCheck::changedByTest);
        EXPECT_EQ(fileBytes(directoryFileName), changed) << "the program changed the file";

        // The blocks read before the change were counted from the old file, the rest from the new.
        const std::int64_t blocksRead = (c.atRecord - 2 + block - 1) / block;
        const std::int64_t countedBefore = std::min(blocksRead * block, originalMessages);
        std::vector<MessageRecord> expected(original.begin(), original.begin() + countedBefore);
        if (std::ssize(held) > countedBefore) {
            expected.insert(expected.end(), held.begin() + countedBefore, held.end());
        }
        ASSERT_EQ(console.frames().size(), 3u);
        expectSamePanel(console.frames()[1], panelOfUnchanged(expected));
    }
}

TEST(DirectoryChanges, CutWhileTheBrowserShowsARecordBeyondTheNewEnd) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(6, 2);
    writeMessages(messages);
    const std::string cut = fileBytes(directoryFileName).substr(0, 3 * recordLength);
    const std::string right = extendedKey(scanCode::right);
    // End shows record 7, the last one; the file is cut to two messages while it is on show.
    EventConsole console({functionKey(3), extendedKey(scanCode::end), right,
                          extendedKey(scanCode::home), extendedKey(scanCode::end), key('x'),
                          extendedKey(scanCode::left)});
    console.onWait = [&](std::size_t wait) {
        if (wait == 2) std::ofstream(directoryFileName, std::ios::binary | std::ios::trunc) << cut;
    };
    const testing::RunOutcome outcome = runScript(console, testing::DirectoryCheck::changedByTest);
    EXPECT_EQ(fileBytes(directoryFileName), cut) << "the program changed the file";

    const auto& frames = console.frames();
    ASSERT_EQ(frames.size(), 7u);
    // Right at the last record: a tone and nothing else, the old record stays on show.
    EXPECT_EQ(frames[3], frames[2]);
    // Home reads record 2 afresh: it is still there.
    EXPECT_EQ(frames[4], frames[1]);
    // End reads record 7 again: nothing is left of it, and the panel stays blank under the help.
    TextScreen blank = frames[1];
    for (int row = 4; row <= 23; ++row) {
        for (int column = 1; column <= screenColumns; ++column) cellAt(blank, row, column) = Cell{};
    }
    EXPECT_EQ(frames[5].cells, blank.cells);
    EXPECT_EQ(frames[6], frames[5]) << "a key that moves nowhere changed the screen";
    // The next change of record meets the end of the file: the program ends normally.
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.end.status, 0);
    EXPECT_EQ(outcome.end.report, "");
    EXPECT_EQ(console.tones(), 1);
}

// Texts that every sort puts in the same order, whatever the locale.
std::vector<std::string> letterTexts(int count, char first) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        texts.push_back(std::string(3, static_cast<char>(first + i)));
    }
    return texts;
}

// The texts of a survey page in reading order.
std::vector<std::string> listedTexts(const TextScreen& screen) {
    std::vector<std::string> texts;
    for (int row = 7; row <= 16; ++row) {
        std::istringstream words(rowText(screen, row));
        for (std::string word; words >> word;) texts.push_back(word);
    }
    return texts;
}

// The survey takes the file's length once, before its pass: what the server adds before F2 is
// surveyed, what it adds during the pass is not.
TEST(DirectoryChanges, AppendedBeforeOrDuringTheF2Pass) {
    struct Case {
        const char* name;
        bool duringThePass;
    };
    for (const Case c : {Case{"between start-up and F2", false}, Case{"during the pass", true}}) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const std::vector<std::string> before = letterTexts(4, 'K');
        const std::vector<std::string> added = letterTexts(5, 'A');
        writeMessages(bulletinsTo(before));
        const auto append = [&] { samples::appendRecords(directoryFileName, bulletinsTo(added)); };
        EventConsole console({functionKey(2), key('x')});
        if (c.duringThePass) {
            MarkCounter marks{readingNotice};
            console.onPresent = [&, marks](const TextScreen& screen) mutable {
                if (marks.counts(screen) && marks.marks == 1) append();
            };
        } else {
            console.onWait = [&](std::size_t wait) {
                if (wait == 0) append();
            };
        }
        const std::string expectedFile = [&] {
            ScratchDirectory elsewhere;
            writeMessages(bulletinsTo(before));
            samples::appendRecords(directoryFileName, bulletinsTo(added));
            return fileBytes(directoryFileName);
        }();
        runScript(console, testing::DirectoryCheck::changedByTest);
        EXPECT_EQ(fileBytes(directoryFileName), expectedFile) << "the program changed the file";

        std::vector<std::string> surveyed = before;
        if (!c.duringThePass) surveyed.insert(surveyed.end(), added.begin(), added.end());
        std::sort(surveyed.begin(), surveyed.end());
        ASSERT_EQ(console.frames().size(), 3u);
        const TextScreen& listing = console.frames()[1];
        EXPECT_EQ(listedTexts(listing), surveyed);
        const std::string countLine = "Found" + numberText(static_cast<float>(surveyed.size())) +
                                      " different fields in current use.";
        EXPECT_EQ(rowText(listing, 22).substr(0, countLine.size()), countLine);
    }
}

// The screens on show at each wait for a key, in a directory the test has set up, while
// `atWait` plays the server.
std::vector<TextScreen> screensAtWaits(const std::vector<std::string>& keys,
                                       const std::function<void(std::size_t)>& atWait) {
    EventConsole console(keys);
    console.onWait = atWait;
    runScript(console, testing::DirectoryCheck::changedByTest);
    return console.frames();
}

std::vector<TextScreen> screensOfEveryView(const std::vector<MessageRecord>& messages) {
    ScratchDirectory elsewhere;
    writeMessages(messages);
    return screensAtWaits(everyViewOnce, [](std::size_t) {});
}

void expectSameBelowTheHeader(const TextScreen& shown, const TextScreen& expected) {
    for (int row = 3; row <= screenRows; ++row) {
        EXPECT_EQ(rowText(shown, row), rowText(expected, row)) << "row " << row;
    }
}

// F1, F2 and F3 each open the index afresh: missing, it is an empty directory; once the server
// has made it, the next view shows what it holds.
TEST(MissingIndex, EveryViewSeesItOnceTheServerHasMadeIt) {
    const std::vector<MessageRecord> messages = samples::realisticMessages(12, 3);
    const std::vector<TextScreen> empty = screensOfEveryView({});
    const std::vector<TextScreen> full = screensOfEveryView(messages);
    ScratchDirectory scratch;
    std::vector<std::string> keys = everyViewOnce;
    keys.pop_back();  // back at the main screen, the server makes the index
    keys.insert(keys.end(), everyViewOnce.begin(), everyViewOnce.end());
    const std::size_t made = everyViewOnce.size() - 1;
    const std::vector<TextScreen> shown = screensAtWaits(keys, [&](std::size_t wait) {
        if (wait > made) return;
        EXPECT_FALSE(fs::exists(directoryFileName)) << "the program created the index";
        if (wait == made) writeMessages(messages);
    });
    ASSERT_EQ(shown.size(), keys.size());
    EXPECT_EQ(rowText(shown[0], 2).substr(70, 3), " 0 ");
    for (const std::size_t view : {1u, 3u, 5u}) {
        SCOPED_TRACE(view);
        expectSameBelowTheHeader(shown[view], empty[view]);
        expectSameBelowTheHeader(shown[made + view], full[view]);
    }
    EXPECT_TRUE(rowText(shown[3], 22).starts_with("Found 0 different fields in current use."));
}

}  // namespace
}  // namespace vesk
