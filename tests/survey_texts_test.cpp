// The survey's texts without a screen: collected once each into a file, sorted by the system's sort
// into another, and read back by the survey's line rules.
#include "analysis/survey_texts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bulletins.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/anonymous_file.hpp"
#include "system/error_codes.hpp"
#include "system/file_handle.hpp"

namespace vesk {
namespace {

using testing::bulletinsTo;
using testing::endOf;
using testing::ScratchDirectory;

// The whole file from its start, wherever its own position stands.
std::string wholeFile(int handle) {
    std::string bytes(1 << 20, '\0');
    const ssize_t got = readAll(handle, bytes.data(), bytes.size(), 0);
    EXPECT_GE(got, 0);
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return bytes;
}

std::string crlfLines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + "\r\n";
    return bytes;
}

// Texts of one to four characters, all different.
std::vector<std::string> distinctTexts(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(std::to_string(i));
    return texts;
}

struct Collected {
    std::int64_t count = 0;
    std::string file;
};

Collected collectFrom(const std::vector<MessageRecord>& messages) {
    samples::writeDirectory("dirmes.sys", messages);
    const FileHandle texts = anonymousFile();
    MessageDirectory directory = openDirectory();
    Collected collected;
    collected.count = collectTexts(directory, wholeRecords(directory),
                                   SurveyFile{texts.get(), "texts"}, [](std::int64_t) {})
                          .count;
    collected.file = wholeFile(texts.get());
    return collected;
}

// Each different text once, where it first appears, byte for byte ("ab" and "AB" stay apart); more
// lines than one write of the buffer holds all reach the file.
TEST(CollectTexts, EachDifferentTextOnceWhereItFirstAppears) {
    struct Case {
        const char* name;
        std::vector<std::string> recipients;
        std::vector<std::string> written;
    };
    const std::vector<std::string> many = distinctTexts(12000);
    const Case cases[] = {
        {"repeats", {"ab", "AB", "ab", "", "ALL", "", "AB"}, {"ab", "AB", "", "ALL"}},
        {"more than a buffer", many, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory scratch;
        const Collected collected = collectFrom(bulletinsTo(c.recipients));
        EXPECT_EQ(collected.file, crlfLines(c.written));
        EXPECT_EQ(collected.count, static_cast<std::int64_t>(c.written.size()));
    }
}

// Only active bulletins are taken, record 1 examined like any other, and each is told; a record cut
// short ends the collection even where the length said there was more.
TEST(CollectTexts, TellsEveryActiveBulletinByItsRecord) {
    ScratchDirectory scratch;
    using samples::message;
    const std::vector<MessageRecord> records{
        message('B', 'N', "FIRST"),  message('B', 'N', "ONE"),    message('P', 'N', "PRIV"),
        message('B', 'K', "KILLED"), message('B', 'A', "ARCHIV"), message('B', 'F', "ONE"),
        message('B', '$', "TWO")};
    {
        std::ofstream file("dirmes.sys", std::ios::binary);
        for (const MessageRecord& record : records) {
            file.write(samples::encodeRecord(record).data(), recordLength);
        }
        file.write(samples::encodeRecord(message('B', 'N', "CUT")).data(), recordLength - 1);
    }
    const FileHandle texts = anonymousFile();
    MessageDirectory directory = openDirectory();
    std::vector<std::int64_t> told;
    const std::int64_t count =
        collectTexts(directory, wholeRecords(directory) + 1, SurveyFile{texts.get(), "texts"},
                     [&](std::int64_t k) { told.push_back(k); })
            .count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(told, (std::vector<std::int64_t>{1, 2, 6, 7}));
    EXPECT_EQ(wholeFile(texts.get()), crlfLines({"FIRST", "ONE", "TWO"}));
}

// A CR or LF in a text would split its line for sort or for the read-back: the text goes to sort
// as one line with its breaks spelled out, and comes back as itself, in the place of that line in
// sort's order. Nothing is invented and nothing lost, also where a text spells its line the same
// way (a literal "^J"): F2 gets exactly the texts --survey gets, whatever they hold.
TEST(CollectTexts, ALineBreakInATextComesBackAsTheText) {
    ScratchDirectory scratch;
    const std::vector<std::string> recipients{"AB\nCDEF", "ZZ\rQQ", "ALL",    "XYZ\nW", "A^JB",
                                              "A\nB",     "\r\n",   "ZZ\rQQ", "W"};
    samples::writeDirectory("dirmes.sys", bulletinsTo(recipients));
    const FileHandle texts = anonymousFile();
    const FileHandle sorted = anonymousFile();
    MessageDirectory directory = openDirectory();
    CollectedTexts collected = collectTexts(directory, wholeRecords(directory),
                                            SurveyFile{texts.get(), "texts"}, [](std::int64_t) {});
    EXPECT_EQ(wholeFile(texts.get()),
              crlfLines({"AB^JCDE", "ZZ^MQQ", "ALL", "XYZ^JW", "A^JB", "A^JB", "^M^J", "W"}));
    sortTexts(SurveyFile{texts.get(), "texts"}, SurveyFile{sorted.get(), "sorted"});
    std::vector<std::string> listed;
    readSortedTexts(
        SurveyFile{sorted.get(), "sorted"}, collected,
        [&](std::string_view text) { listed.emplace_back(text); }, [](std::int64_t) {});
    std::vector<std::string> inByteOrder = listed;
    std::sort(inByteOrder.begin(), inByteOrder.end());
    EXPECT_EQ(inByteOrder, textsInByteOrder(directory, wholeRecords(directory), 0));
    // Each where sort put its line: sorted by those lines, the list is already in order.
    std::vector<std::string> lines;
    for (const std::string& text : listed) lines.push_back(sortLine(text));
    const FileHandle again = anonymousFile();
    const FileHandle resorted = anonymousFile();
    ASSERT_TRUE(writeAll(again.get(), crlfLines(lines)));
    sortTexts(SurveyFile{again.get(), "again"}, SurveyFile{resorted.get(), "resorted"});
    EXPECT_EQ(wholeFile(resorted.get()), crlfLines(lines));
}

// The texts of --survey, with workers as without: each once, in byte order, the header record
// examined, and nothing taken beyond the records the survey was told the file holds, however many
// blocks lie before that end and wherever in a block it falls.
TEST(TextsInByteOrder, WorkersCollectWhatOneThreadCollects) {
    const std::int64_t records = 40 * blockRecords + 9;
    const std::vector<std::string> many = distinctTexts(static_cast<int>(records));
    for (const std::int64_t told : {std::int64_t{0}, std::int64_t{1}, blockRecords,
                                    blockRecords + 1, 33 * blockRecords + 4, records}) {
        ScratchDirectory scratch;
        {
            // Record 1 is the first bulletin, record k the kth.
            std::ofstream file("dirmes.sys", std::ios::binary);
            for (const MessageRecord& record : bulletinsTo(many)) {
                file.write(samples::encodeRecord(record).data(), recordLength);
            }
        }
        MessageDirectory directory = openDirectory();
        std::vector<std::string> expected(many.begin(), many.begin() + told);
        std::sort(expected.begin(), expected.end());
        for (const int workers : {0, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << told << " records, " << workers << " workers");
            EXPECT_EQ(textsInByteOrder(directory, told, workers), expected);
        }
    }
}

// The lines go to the file as the pending ones fill the writer's buffer, before the flush at the
// end, so that what waits in memory stays small however many texts there are.
TEST(TextsWriter, WritesOutOnceTheBufferFills) {
    const FileHandle file = anonymousFile();
    TextsWriter writer{SurveyFile{file.get(), "texts"}};
    const std::vector<std::string> texts = distinctTexts(20000);
    std::size_t mostPending = 0;
    for (const std::string& text : texts) {
        writeText(writer, text);
        mostPending = std::max(mostPending, writer.pending.size());
    }
    struct stat status {};
    ASSERT_EQ(::fstat(file.get(), &status), 0);
    EXPECT_GT(status.st_size, 0) << "nothing reached the file before the flush";
    EXPECT_LE(mostPending, surveyBufferSize);
    flushTexts(writer);
    EXPECT_EQ(wholeFile(file.get()), crlfLines(texts));
}

// sortTexts reads the texts from their start, whatever the file's position, and leaves the sorted
// file at its start for the read-back.
TEST(SortTexts, SortsFromTheStartAndRewindsTheOutput) {
    const FileHandle texts = anonymousFile();
    const FileHandle sorted = anonymousFile();
    ASSERT_TRUE(writeAll(texts.get(), "WW\r\nALL\r\nEU\r\n"));
    sortTexts(SurveyFile{texts.get(), "texts"}, SurveyFile{sorted.get(), "sorted"});
    std::vector<std::string> lines;
    CollectedTexts given{3, {}};
    readSortedTexts(
        SurveyFile{sorted.get(), "sorted"}, given,
        [&](std::string_view text) { lines.emplace_back(text); }, [](std::int64_t) {});
    EXPECT_EQ(lines, (std::vector<std::string>{"ALL", "EU", "WW"}));
}

struct ReadBack {
    std::vector<std::string> texts;
    std::vector<std::int64_t> lines;
};

ReadBack readBack(const std::string& output, std::int64_t count) {
    const FileHandle sorted = anonymousFile();
    EXPECT_TRUE(writeAll(sorted.get(), output));
    EXPECT_EQ(::lseek(sorted.get(), 0, SEEK_SET), 0);
    ReadBack back;
    CollectedTexts given{count, {}};
    readSortedTexts(
        SurveyFile{sorted.get(), "sorted"}, given,
        [&](std::string_view text) { back.texts.emplace_back(text); },
        [&](std::int64_t k) { back.lines.push_back(k); });
    return back;
}

// How lines come back from the sort's output: a CR ends a line, a LF right after it is skipped,
// NUL bytes are dropped, a last line may lack its end, and lines past the collected count are left.
// A line equal to the one before it is not handed on; an empty text is handed on unless it comes
// first. Every line read is told, repeats included.
TEST(ReadSortedTexts, LineRules) {
    struct Case {
        std::string output;
        std::int64_t collected;
        std::vector<std::string> listed;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"AB\0C\r\nX\rY\r\nZZ\r\nEXTRA\r\n"s, 4, {"ABC", "X", "Y", "ZZ"}},
        {"A\r\rB\r\n", 3, {"A", "", "B"}},
        {"\r\nA\r\n", 2, {"A"}},
        {"ABC\r\nX", 2, {"ABC", "X"}},
        {"ABCDEFGHIJ\r\nX\r\n", 2, {"ABCDEFGHIJ", "X"}},
        {"A\r\nA\r\nB\r\nB\r\n", 4, {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ReadBack back = readBack(c.output, c.collected);
        EXPECT_EQ(back.texts, c.listed);
        std::vector<std::int64_t> everyLine;
        for (std::int64_t k = 1; k <= c.collected; ++k) everyLine.push_back(k);
        EXPECT_EQ(back.lines, everyLine);
    }
}

TEST(ReadSortedTexts, FewerLinesThanSortWasGivenIsInputPastEnd) {
    const ProgramEnd end = endOf([] { readBack("A\r\nB\r\n", 3); });
    EXPECT_EQ(end.status, inputPastEndOfFile);
    EXPECT_NE(end.report.find("vesk: sorted: fewer lines than sort was given"), std::string::npos)
        << end.report;
}

}  // namespace
}  // namespace vesk
