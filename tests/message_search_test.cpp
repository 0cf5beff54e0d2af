// The search's rules on records made here: which texts it looks in, where a text ends, the case of
// letters; and the order in which it goes through a directory file, both ways, past either end.
#include "analysis/message_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/letter_case.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using namespace std::string_literals;
using testing::ScratchDirectory;

MessageRecord searchable() {
    MessageRecord record = samples::message('B', 'N', "WXNET", "EU\0HIDDEN"s);
    record.sender = samples::field<7>("N0ABC");
    record.fromBbs = samples::field<7>("FROMX");
    record.bid = samples::field<13>("B1D_K0BBS");
    record.title = samples::field<81>("Keplerian elements\0tail words"s);
    record.number = 4711;
    return record;
}

// Two fields filled to their width, so that a text could run from one into the next.
MessageRecord fullFields() {
    MessageRecord record = samples::message('B', 'N', "ABCDEFG", "WW");
    record.sender = samples::field<7>("SENDERS");
    record.bid = samples::field<13>("");
    record.title = samples::field<81>("");
    return record;
}

TEST(MessageSearch, LooksInEachSearchableTextUpToItsNul) {
    struct Case {
        const char* text;
        MessageRecord record;
        bool found;
    };
    const std::vector<Case> cases{
        {"n0abc", searchable(), true},      // From, letters in the other case
        {"XNe", searchable(), true},        // To, inside the text
        {"EU", searchable(), true},         // @ BBS
        {"_k0b", searchable(), true},       // BID
        {"LERIAN EL", searchable(), true},  // Title, with its blank
        {"elements", searchable(), true},   // the very end of a text
        {"keplerian elements", searchable(), true},
        {"elementsx", searchable(), false},  // one character past the text's end
        {"tail", searchable(), false},       // after the title's NUL
        {"HIDDEN", searchable(), false},     // after the @ BBS's NUL
        {"words", searchable(), false},      // words of the title after the one with its NUL
        {"FROMX", searchable(), false},      // From @ is not searched
        {"GSEND", fullFields(), false},      // no text runs from To into the next field
        {"SSABC", fullFields(), false},      // nor from From into To
        {"SENDERS", fullFields(), true},     // a whole field without NUL
        {"ABCDEFG", fullFields(), true},
        {"", searchable(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RecordBuffer bytes = samples::encodeRecord(c.record);
        EXPECT_EQ(containsText(bytes, searchText(c.text)), c.found);
    }
}

TEST(MessageSearch, FoldsOnlyAsciiLetters) {
    MessageRecord record = searchable();
    record.title = samples::field<81>("Caf\x82 [NEWS] \x90t\x82");  // é and É of code page 437
    const RecordBuffer bytes = samples::encodeRecord(record);
    EXPECT_TRUE(containsText(bytes, searchText("CAF\x82")));
    EXPECT_FALSE(containsText(bytes, searchText("caf\x90")));  // É is not é
    EXPECT_TRUE(containsText(bytes, searchText("[news]")));
    EXPECT_FALSE(containsText(bytes, searchText("{news}")));  // no case beyond the letters
}

// The rule a byte at a time: a text starts in a field at or before its first NUL and lies within
// the field's width, its codes equal with ASCII letters folded.
bool fieldHoldsAtByte(RecordBytes bytes, FieldPlace place, const std::string& folded) {
    for (std::size_t at = place.offset; at + folded.size() <= place.offset + place.width; ++at) {
        bool same = true;
        for (std::size_t i = 0; i < folded.size(); ++i)
            same &= foldAscii(bytes[at + i]) == folded[i];
        if (same) return true;
        if (bytes[at] == '\0') return false;
    }
    return false;
}

bool holdsAtByte(RecordBytes bytes, const std::string& folded) {
    for (const FieldPlace place : {recordPlace::atBbs, recordPlace::sender, recordPlace::recipient,
                                   recordPlace::bid, recordPlace::title}) {
        if (fieldHoldsAtByte(bytes, place, folded)) return true;
    }
    return false;
}

// Records of a few codes, NUL among them, against texts of the same codes: the codes that differ
// from a letter by its case bit only ('@' and '`' beside 'A' and 'a', and the same with the high
// bit set), texts across the words of eight codes, at a field's very end and past its NUL.
TEST(MessageSearch, FindsWhatTheRuleAByteAtATimeFinds) {
    const std::string codes = "aAbB@`\xc1\xe1x\0\0"s;
    std::mt19937 random(29);
    std::size_t choice = codes.size();
    const auto code = [&] { return codes[random() % choice]; };
    for (int round = 0; round < 20000; ++round) {
        // A third of the records have fields without a NUL, whole to their width.
        choice = round % 3 == 0 ? codes.size() - 2 : codes.size();
        RecordBuffer bytes{};
        for (char& byte : bytes) byte = code();
        choice = codes.size();
        std::string typed(1 + random() % 4, ' ');
        for (char& c : typed) c = code();
        if (typed[0] == '\0' && round % 2 == 0) typed[0] = 'a';
        const SearchText text = searchText(typed);
        ASSERT_EQ(containsText(bytes, text), holdsAtByte(bytes, text.folded)) << "round " << round;
    }
}

TEST(MessageSearch, ComparesTheWholeMessageNumber) {
    MessageRecord record = searchable();
    record.number = -5;
    const RecordBuffer bytes = samples::encodeRecord(record);
    EXPECT_TRUE(hasMessageNumber(bytes, -5));
    EXPECT_FALSE(hasMessageNumber(bytes, 5));
    EXPECT_FALSE(hasMessageNumber(bytes, 4294967291));  // the same four bytes unsigned
}

// Records 2 to 11, the messages 1 to 10: "hit" in the title of messages 3, 6 and 9 only.
class SearchOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<MessageRecord> messages;
        for (int m = 1; m <= 10; ++m) {
            MessageRecord record = samples::message('B', 'N');
            record.number = 100 + m;
            record.title = samples::field<81>(m % 3 == 0 ? "a hit" : "a miss");
            messages.push_back(record);
        }
        samples::writeDirectory(directoryFileName, messages, 50);
    }

    SearchResult find(std::int64_t current, SearchDirection direction, std::string_view text,
                      std::int64_t lastRecord = 11) {
        MessageDirectory directory = openDirectory();
        return searchForText(directory, current, lastRecord, direction, searchText(text));
    }

    ScratchDirectory scratch;
};

TEST_F(SearchOrder, GoesOnFromTheOtherEndAndComesBackToTheCurrentLast) {
    using enum SearchDirection;
    struct Case {
        std::int64_t current;
        SearchDirection direction;
        std::int64_t found;
        bool wrapped;
    };
    // Messages 3, 6, 9 are records 4, 7, 10.
    const std::vector<Case> cases{
        {2, forward, 4, false},  {4, forward, 7, false},  {7, forward, 10, false},
        {10, forward, 4, true},  {11, forward, 4, true},  {10, backward, 7, false},
        {7, backward, 4, false}, {4, backward, 10, true}, {2, backward, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.current << (c.direction == forward ? " on" : " back"));
        const SearchResult result = find(c.current, c.direction, "HIT");
        EXPECT_EQ(result.record, c.found);
        EXPECT_EQ(result.wrapped, c.wrapped);
    }
}

TEST_F(SearchOrder, TheOnlyMatchOnShowIsFoundLastAndNothingElseIsFound) {
    MessageDirectory directory = openDirectory();
    const auto only101 = [](RecordBytes bytes) { return hasMessageNumber(bytes, 101); };
    const SearchResult again = searchMessages(directory, 2, 11, SearchDirection::forward, only101);
    EXPECT_EQ(again.record, 2);
    EXPECT_TRUE(again.wrapped);
    EXPECT_EQ(find(5, SearchDirection::forward, "nowhere").record, 0);
    EXPECT_EQ(find(5, SearchDirection::backward, "nowhere").record, 0);
}

TEST_F(SearchOrder, KeepsWithinTheBrowsersBoundsAndTheFile) {
    // Message 9 (record 10) lies past a bound of record 8: the search goes round to message 3.
    EXPECT_EQ(find(7, SearchDirection::forward, "hit", 8).record, 4);
    // A bound past the file's end (it was cut): the records it still holds are searched.
    EXPECT_EQ(find(10, SearchDirection::forward, "hit", 40).record, 4);
    EXPECT_EQ(find(40, SearchDirection::backward, "hit", 40).record, 10);
    MessageDirectory directory = openDirectory();
    const auto number = [](std::int64_t wanted) {
        return [wanted](RecordBytes bytes) { return hasMessageNumber(bytes, wanted); };
    };
    EXPECT_EQ(firstMatchingMessage(directory, 11, number(110)), 11);
    EXPECT_EQ(firstMatchingMessage(directory, 10, number(110)), 0);
    EXPECT_EQ(firstMatchingMessage(directory, 1, number(101)), 0);
}

TEST(MessageSearchBlocks, FindsAcrossTheBlocksOfALongDirectoryBothWays) {
    ScratchDirectory scratch;
    const int count = static_cast<int>(blockRecords) * 2 + 10;
    std::vector<MessageRecord> messages(static_cast<std::size_t>(count),
                                        samples::message('B', 'N'));
    for (int i = 0; i < count; ++i) messages[static_cast<std::size_t>(i)].number = i + 1;
    const std::int64_t last = count + 1;
    samples::writeDirectory(directoryFileName, messages);
    MessageDirectory directory = openDirectory();
    for (const std::int64_t wanted :
         {std::int64_t{1}, blockRecords, blockRecords + 1, std::int64_t{count}}) {
        SCOPED_TRACE(wanted);
        const auto matches = [wanted](RecordBytes bytes) {
            return hasMessageNumber(bytes, wanted);
        };
        EXPECT_EQ(firstMatchingMessage(directory, last, matches), wanted + 1);
        EXPECT_EQ(searchMessages(directory, last, last, SearchDirection::backward, matches).record,
                  wanted + 1);
        EXPECT_EQ(searchMessages(directory, 2, last, SearchDirection::forward, matches).record,
                  wanted + 1);
    }
}

}  // namespace
}  // namespace vesk
