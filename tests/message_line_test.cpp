#include "output/message_line.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "directory/field_text.hpp"
#include "model/cp437.hpp"
#include "output/message_fields.hpp"
#include "sample_records.hpp"

namespace vesk {
namespace {

// Fills every text field with codes counting up from `first`: across 256 such records every code
// stands at every place of every field, NUL included, which ends the text it falls in.
template <std::size_t width>
void fillCounting(Field<width>& field, int first) {
    // Codes past 255 wrap round to 0. Starting at 250, a field of 13 holds 250 to 255 and then 0
    // to 6, so its text ends after six characters.
    for (std::size_t i = 0; i < width; ++i)
        field[i] = static_cast<char>(first + static_cast<int>(i));
}

// The type counts up while the status counts down, so each takes all 256 codes over the run. The
// growing offsets give the text fields different codes at the same place, so that a mix-up of two
// fields shows.
MessageRecord countingRecord(int first) {
    MessageRecord record = samples::message('B', 'N');
    record.type = static_cast<char>(first);
    record.status = static_cast<char>(255 - first);
    fillCounting(record.fromBbs, first);
    fillCounting(record.atBbs, first + 1);
    fillCounting(record.sender, first + 2);
    fillCounting(record.recipient, first + 3);
    fillCounting(record.bid, first + 4);
    fillCounting(record.title, first + 5);
    return record;
}

// Records whose texts hold every code at every place, with the numbers and dates at their limits.
std::vector<MessageRecord> trickyRecords() {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // Eight digits and fewer go over in one word, written in halves of four digits.
    const std::int32_t numbers[] = {0,         -1,         7,        99,        100,      9999,
                                    10000,     10203040,   99999999, 100000000, -9999999, -99999999,
                                    123456789, 1234567890, low,      high};
    const int count = static_cast<int>(std::size(numbers));
    std::vector<MessageRecord> records;
    for (int first = 0; first < 256; ++first) {
        MessageRecord record = countingRecord(first);
        // The shift by 3 gives number and size different values in every record: at 15 the number
        // is the highest value and the size is 7.
        record.number = numbers[first % count];
        record.size = numbers[(first + 3) % count];
        // Every fifth record takes its date from the table. As 5 and 16 share no factor, those
        // records reach all sixteen entries, both limits included; the other dates rise in steps
        // of 4000 seconds.
        record.date = first % 5 == 0 ? numbers[first % count] : 1546300800 + first * 4000;
        records.push_back(record);
    }
    return records;
}

// The values sit on either side of a change in length, of eight digits and of 32 bits, up to the
// largest position the type can hold.
const std::int64_t positions[] = {
    1,       9,        10,        99,         100,        12345,
    9999999, 99999999, 100000000, 4294967295, 4294967296, std::numeric_limits<std::int64_t>::max()};

// A closing newline adds no empty line, so "a\nb\n" and "a\nb" both give two. A newline code
// inside a message's text must therefore be written in another form, or the count of lines would
// be wrong.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// The row as the fields' texts in caret notation between tabs, as the detail panel cuts them.
std::string expectedRow(std::int64_t position, const MessageRecord& record) {
    std::string row;
    for (const FieldValue& field : messageFields(position, record)) {
        // An empty row stands for "no field yet", which holds as long as the first field has some
        // text.
        if (!row.empty()) row += '\t';
        row += field.isNumber ? std::to_string(field.number) : cp437Caret(field.text);
    }
    return row;
}

TEST(MessageLine, JsonLinesAreNlohmannsDumpOfTheFieldsForTrickyRecords) {
    ListLines lines{lineBuffer(1000), {}};
    const std::vector<MessageRecord> records = trickyRecords();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::int64_t position = positions[i % std::size(positions)];
        appendJsonLine(lines, position, samples::encodeRecord(records[i]));
        expected.push_back(messageJson(messageFields(position, records[i])));
    }
    const std::vector<std::string> written = linesOf(bufferedLines(lines.buffer));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i], expected[i]);
        EXPECT_EQ(nlohmann::ordered_json::parse(written[i]).dump(), expected[i]);
    }
}

TEST(MessageLine, RowsAreTheCaretFormsOfTheFieldsForTrickyRecords) {
    ListLines lines{lineBuffer(1000), {}};
    const std::vector<MessageRecord> records = trickyRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The position is worked out from the index here and again in the comparison below; the
        // two expressions must stay alike.
        appendRowLine(lines, positions[i % std::size(positions)],
                      samples::encodeRecord(records[i]));
    }
    const std::vector<std::string> written = linesOf(bufferedLines(lines.buffer));
    ASSERT_EQ(written.size(), records.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i], expectedRow(positions[i % std::size(positions)], records[i]));
    }
}

// Each text field in turn holds a text of every length of plain codes (none that either form
// writes otherwise than as itself) up to a stop: a NUL with old text after it, codes that are not
// plain among it, or a code that is not plain, in the text's first sixteen codes, in its first
// thirty-two or beyond, with more of the text after it.
template <std::size_t width>
void addPlainTexts(std::vector<MessageRecord>& records, const MessageRecord& base,
                   Field<width> MessageRecord::*member) {
    constexpr std::string_view oldText = "\x05z\"\xff\\ old";
    for (std::size_t length = 0; length <= width; ++length) {
        for (const char stop : {'\0', '\x01', '"', '\\', '\x7f', '\xe9'}) {
            MessageRecord record = base;
            Field<width>& text = record.*member;
            for (std::size_t i = 0; i < width; ++i) {
                const auto code = static_cast<char>(' ' + i % 95);
                text[i] = i < length     ? (code == '"' || code == '\\' ? 'Q' : code)
                          : stop == '\0' ? oldText[i % oldText.size()]
                                         : 'k';
            }
            if (length < width) text[length] = stop;
            records.push_back(record);
        }
    }
}

std::vector<MessageRecord> plainTextRecords() {
    const MessageRecord base = samples::realisticMessages(1, 7)[0];
    std::vector<MessageRecord> records;
    addPlainTexts(records, base, &MessageRecord::sender);
    addPlainTexts(records, base, &MessageRecord::fromBbs);
    addPlainTexts(records, base, &MessageRecord::atBbs);
    addPlainTexts(records, base, &MessageRecord::recipient);
    addPlainTexts(records, base, &MessageRecord::bid);
    addPlainTexts(records, base, &MessageRecord::title);
    return records;
}

// Every plain text of every length up to every kind of stop, then every code at every place.
std::vector<MessageRecord> everyKindOfRecord() {
    std::vector<MessageRecord> records = plainTextRecords();
    const std::vector<MessageRecord> tricky = trickyRecords();
    records.insert(records.end(), tricky.begin(), tricky.end());
    return records;
}

// The records one after the other, as a block holds them.
std::vector<char> blockOf(const std::vector<MessageRecord>& records) {
    std::vector<char> bytes;
    for (const MessageRecord& record : records) {
        const RecordBuffer encoded = samples::encodeRecord(record);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

// Each written row and object is its record's fields in their own forms, the first at `first`.
void expectFieldForms(const ListLines& rows, const ListLines& objects,
                      const std::vector<MessageRecord>& records, std::int64_t first) {
    const std::vector<std::string> writtenRows = linesOf(bufferedLines(rows.buffer));
    const std::vector<std::string> writtenObjects = linesOf(bufferedLines(objects.buffer));
    ASSERT_EQ(writtenRows.size(), records.size());
    ASSERT_EQ(writtenObjects.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const std::int64_t position = first + static_cast<std::int64_t>(i);
        EXPECT_EQ(writtenRows[i], expectedRow(position, records[i]));
        EXPECT_EQ(writtenObjects[i], messageJson(messageFields(position, records[i])));
    }
}

TEST(MessageLine, PlainTextsOfEveryLengthEndAtTheirStop) {
    const std::vector<MessageRecord> records = plainTextRecords();
    ListLines rows{lineBuffer(1000), {}};
    ListLines objects{lineBuffer(1000), {}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i + 1);
        appendRowLine(rows, position, samples::encodeRecord(records[i]));
        appendJsonLine(objects, position, samples::encodeRecord(records[i]));
    }
    expectFieldForms(rows, objects, records, 1);
}

// A block's records written in one call are the lines of each in turn, the buffer growing as the
// lines need, from no room at all.
TEST(MessageLine, ARunOfRecordsIsTheirLinesInTurn) {
    const std::vector<MessageRecord> records = everyKindOfRecord();
    const std::vector<char> bytes = blockOf(records);
    constexpr std::int64_t first = 98;
    ListLines rows{lineBuffer(0), {}};
    ListLines objects{lineBuffer(0), {}};
    appendRowLines(rows, first, bytes.data(), records.size());
    appendJsonLines(objects, first, bytes.data(), records.size());
    ListLines rowsInTurn{lineBuffer(1000), {}};
    ListLines objectsInTurn{lineBuffer(1000), {}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto position = first + static_cast<std::int64_t>(i);
        appendRowLine(rowsInTurn, position, samples::encodeRecord(records[i]));
        appendJsonLine(objectsInTurn, position, samples::encodeRecord(records[i]));
    }
    EXPECT_EQ(bufferedLines(rows.buffer), bufferedLines(rowsInTurn.buffer));
    EXPECT_EQ(bufferedLines(objects.buffer), bufferedLines(objectsInTurn.buffer));
}

// Either kind of vectors writes a block's texts as their forms: every length of every text up to
// every kind of stop, and every code at every place. The wide ones where the processor has them.
class LinesByVectors : public testing::TestWithParam<TextVectors> {};

TEST_P(LinesByVectors, WriteEveryTextAsItsForm) {
    if (GetParam() == TextVectors::wide && processorTextVectors() != TextVectors::wide) {
        GTEST_SKIP() << "this processor has no AVX2 (or BMI2): the wide vectors are never taken";
    }
    const std::vector<MessageRecord> records = everyKindOfRecord();
    const std::vector<char> bytes = blockOf(records);
    constexpr std::int64_t first = 1;
    ListLines rows{lineBuffer(0), {}};
    ListLines objects{lineBuffer(0), {}};
    appendRowLines(rows, first, bytes.data(), records.size(), GetParam());
    appendJsonLines(objects, first, bytes.data(), records.size(), GetParam());
    expectFieldForms(rows, objects, records, first);
}

INSTANTIATE_TEST_SUITE_P(MessageLine, LinesByVectors,
                         testing::Values(TextVectors::baseline, TextVectors::wide),
                         [](const testing::TestParamInfo<TextVectors>& vectors) {
                             return vectors.param == TextVectors::wide ? "wide" : "baseline";
                         });

// What a caller puts first comes before the fields, and a lead longer than any line before it
// makes room for itself.
TEST(MessageLine, ALeadComesBeforeTheFields) {
    const MessageRecord record = samples::realisticMessages(1, 3)[0];
    for (const std::size_t length : {std::size_t{3}, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        const std::string event(length, 'e');
        ListLines lines{lineBuffer(16), {}};
        appendJsonLine(lines, 4, samples::encodeRecord(record), "\"event\":\"" + event + "\"");
        appendRowLine(lines, 4, samples::encodeRecord(record), event);
        const std::vector<std::string> written = linesOf(bufferedLines(lines.buffer));
        ASSERT_EQ(written.size(), 2u);
        nlohmann::ordered_json expected = {{"event", event}};
        expected.update(nlohmann::ordered_json::parse(messageJson(messageFields(4, record))));
        EXPECT_EQ(written[0], expected.dump());
        EXPECT_EQ(written[1], event + "\t" + expectedRow(4, record));
    }
}

// A removed message keeps its place and number in their columns of the row, every other column
// there and empty, so that a reader cuts it as any row; its object holds the two alone.
TEST(MessageLine, WhatIsLeftOfARemovedMessage) {
    ListLines lines{lineBuffer(16), {}};
    appendRemovedRow(lines, 7, -42, "removed");
    appendRemovedJson(lines, 7, -42, "\"event\":\"removed\"");
    const std::vector<std::string> written = linesOf(bufferedLines(lines.buffer));
    ASSERT_EQ(written.size(), 2u);
    const nlohmann::ordered_json object{{"event", "removed"}, {"position", 7}, {"number", -42}};
    EXPECT_EQ(written[0], "removed\t7\t\t\t-42\t\t\t\t\t\t\t\t");
    EXPECT_EQ(written[1], object.dump());
}

TEST(MessageLine, ClearedLinesStartAgain) {
    const std::vector<MessageRecord> records = samples::realisticMessages(2, 5);
    ListLines lines{lineBuffer(64), {}};
    appendRowLine(lines, 1, samples::encodeRecord(records[0]));
    clearLines(lines.buffer);
    EXPECT_EQ(bufferedLines(lines.buffer), "");
    appendRowLine(lines, 2, samples::encodeRecord(records[1]));
    // The whole buffer is compared, not its cut lines, so leftovers of the first row or a missing
    // final newline would show.
    EXPECT_EQ(bufferedLines(lines.buffer), expectedRow(2, records[1]) + "\n");
}

}  // namespace
}  // namespace vesk
