// The grouping of messages by a field, straight from the records' bytes: which records share a
// group, the order the groups are listed in, and the days and months with the gaps between them.
#include "analysis/field_counts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "library_calendar.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::utc;

// What one listed group comes to, as plain values. It holds the group's text instead of its
// number, so that lists from tables that number their groups differently can be compared. The
// defaulted equality takes in all three members, which lets whole vectors go into EXPECT_EQ.
struct Row {
    std::string text;
    std::int64_t messages;
    std::int64_t bytes;
    bool operator==(const Row&) const = default;
};

// GoogleTest prints a row through this when a comparison fails. The quotes keep an empty text
// visible.
std::ostream& operator<<(std::ostream& out, const Row& row) {
    return out << row.messages << " " << row.bytes << " '" << row.text << "'";
}

// Follows the listed order, so comparing two results checks the sequence as well as the sums. The
// numbers in order refer to groups of the table held in the same FieldCounts, and the two must
// stay together.
std::vector<Row> rowsOf(const FieldCounts& counts) {
    std::vector<Row> rows;
    for (std::uint32_t group : counts.order) {
        const CountGroup& entry = countGroup(counts.table, group);
        rows.push_back({groupText(counts.table, group), entry.messages, entry.bytes});
    }
    return rows;
}

// Encodes each record first, because countMessage reads the field from the encoded bytes and not
// from the struct.
GroupTable counted(CountField field, const std::vector<MessageRecord>& records) {
    GroupTable table = groupTable(field);
    for (const MessageRecord& record : records) countMessage(table, samples::encodeRecord(record));
    return table;
}

// A record whose field holds exactly these bytes, whatever lies after a NUL in them.
template <std::size_t width>
Field<width> rawField(std::string_view bytes) {
    // Zeroed first, so a text shorter than the field is followed by NULs. One that fills the width
    // has none, and anything longer is cut here, before the counting sees it.
    Field<width> field{};
    for (std::size_t i = 0; i < bytes.size() && i < width; ++i) field[i] = bytes[i];
    return field;
}

MessageRecord withTexts(std::string_view sender, std::string_view at, std::int32_t size) {
    MessageRecord record = samples::message('B', 'N', "ALL", "WW", size);
    record.sender = rawField<7>(sender);
    record.atBbs = rawField<41>(at);
    return record;
}

TEST(FieldCounts, TextsAreTheCodesBeforeTheFirstNulAndNothingBeyondTheField) {
    const std::string forty(40, 'Q');
    // The sizes are powers of two, so a byte sum tells which records fell into a group: 12 can
    // only be 4 + 8, the two senders that begin with ABCDEFG. The strings with NULs inside are
    // built with a length, since a plain literal would end at the first NUL.
    const std::vector<MessageRecord> records{
        withTexts(std::string{"WW\0XYZ", 6}, std::string{"WW\0XYZ", 6}, 1),
        withTexts(std::string{"WW\0\0\0", 5}, "WW", 2),
        withTexts("ABCDEFG", forty, 4),         // the whole width, no NUL
        withTexts("ABCDEFGH", forty + "R", 8),  // one beyond the width is not taken
        withTexts("", "", 16),
        withTexts("\x82", "WWW", 32),
    };
    struct Case {
        CountField field;
        std::vector<Row> rows;
    };
    // Groups with more messages come first, and equal counts go by text. That is why the empty
    // text, with one message, follows WW with two but precedes the other single ones.
    const std::vector<Case> cases{
        {CountField::from, {{"ABCDEFG", 2, 12}, {"WW", 2, 3}, {"", 1, 16}, {"\x82", 1, 32}}},
        {CountField::at,
         {{"WW", 2, 3}, {"", 1, 16}, {forty, 1, 4}, {forty + "R", 1, 8}, {"WWW", 1, 32}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        const FieldCounts counts = orderedCounts(counted(c.field, records));
        EXPECT_EQ(rowsOf(counts), c.rows);
        EXPECT_EQ(counts.table.messages, 6);
        // 1 + 2 + 4 + 8 + 16 + 32, so every record is counted once for either field.
        EXPECT_EQ(counts.table.bytes, 63);
    }
}

// More texts than a chunk of the table holds, of one to four words each, so that keys come to the
// end of a chunk of words.
TEST(FieldCounts, ManyTextsEachKeepTheirOwnGroupAsTheTableGrows) {
    constexpr int texts = 20000;
    // The number at the end makes each text unique, and the run of 1 to 29 letters varies the
    // length. The longest has 29 letters and 5 digits, 34 characters, which fits the 41 of the
    // field.
    const auto textOf = [](int i) {
        return std::string(static_cast<std::size_t>(1 + i % 29), 'A') + std::to_string(i);
    };
    std::vector<MessageRecord> records;
    // Two full rounds, so the second meets every text again after the table has grown to hold them
    // all. Each text gets two messages of size i, hence the 2 * i bytes below.
    for (int i = 0; i < 2 * texts; ++i) {
        MessageRecord record = samples::message('B', 'N', "ALL", "WW", i % texts);
        record.atBbs = samples::field<41>(textOf(i % texts));
        records.push_back(record);
    }
    const FieldCounts counts = orderedCounts(counted(CountField::at, records));
    ASSERT_EQ(counts.order.size(), std::size_t{texts});
    std::vector<bool> seen(texts);
    for (std::uint32_t group : counts.order) {
        const std::string text = groupText(counts.table, group);
        // The letters carry no digit, so the number starts at the first character that is not an
        // A, and textOf can rebuild the whole text from it.
        const int i = std::stoi(text.substr(text.find_first_not_of('A')));
        ASSERT_EQ(text, textOf(i));
        // With exactly as many groups as texts and none seen twice, every text must have its one
        // group.
        EXPECT_FALSE(seen[static_cast<std::size_t>(i)]);
        seen[static_cast<std::size_t>(i)] = true;
        EXPECT_EQ(countGroup(counts.table, group).messages, 2);
        EXPECT_EQ(countGroup(counts.table, group).bytes, 2 * i);
    }
    // All counts are equal, so the text alone decides. Digits sort before letters, which puts A0
    // ahead of AA1.
    EXPECT_EQ(groupText(counts.table, counts.order.front()), "A0");
}

std::vector<MessageRecord> dated(const std::vector<std::pair<std::int32_t, std::int32_t>>& dates) {
    std::vector<MessageRecord> records;
    for (const auto& [date, size] : dates) {
        MessageRecord record = samples::message('B', 'N', "ALL", "WW", size);
        record.date = date;
        records.push_back(record);
    }
    return records;
}

TEST(FieldCounts, DaysAndMonthsInDateOrderWithEveryOneBetween) {
    // Out of order and back to a day already seen, across the start of 1970 and of a year.
    const std::vector<MessageRecord> records = dated({
        {utc(1970, 1, 2, 5), 1},
        {-1, 2},
        {utc(1970, 1, 2, 23), 4},
        {utc(1969, 11, 30, 1), 8},
        {utc(1970, 1, 2, 0), 16},
    });
    struct Case {
        CountField field;
        KeyRange range;
        std::vector<Row> rows;
    };
    // Keys count from the start of 1970: month -3 is October 1969 and day 0 is 1 January 1970. The
    // date -1 is the last second of 1969, so keys must round down; rounding towards zero would put
    // it in 1970. An empty range runs from the first period with messages to the last, while a
    // given one also lists empty periods at its ends.
    const std::vector<Case> cases{
        {CountField::day, {}, {{"1969-11-30", 1, 8}, {"1969-12-01", 0, 0}}},  // the rest below
        {CountField::month, {}, {{"1969-11", 1, 8}, {"1969-12", 1, 2}, {"1970-01", 3, 21}}},
        {CountField::month, {-3, -1}, {{"1969-10", 0, 0}, {"1969-11", 1, 8}, {"1969-12", 1, 2}}},
        {CountField::day,
         {0, 2},
         {{"1970-01-01", 0, 0}, {"1970-01-02", 3, 21}, {"1970-01-03", 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        const FieldCounts counts = orderedCounts(counted(c.field, records), c.range);
        const std::vector<Row> rows = rowsOf(counts);
        // Stops here if there are too few rows, as the iterator below would otherwise pass the
        // end.
        ASSERT_GE(rows.size(), c.rows.size());
        EXPECT_EQ(std::vector<Row>(rows.begin(),
                                   rows.begin() + static_cast<std::ptrdiff_t>(c.rows.size())),
                  c.rows);
        // The range limits the rows listed, not the totals of the table.
        EXPECT_EQ(counts.table.messages, 5);
    }
    // The months that the traffic screen takes from its days are the months counted as such.
    const FieldCounts fromDays = orderedCounts(monthsOfDays(counted(CountField::day, records)));
    EXPECT_EQ(rowsOf(fromDays), rowsOf(orderedCounts(counted(CountField::month, records))));
    EXPECT_EQ(fromDays.table.bytes, 31);
    const std::vector<Row> days = rowsOf(orderedCounts(counted(CountField::day, records)));
    // One day of November, 31 of December and two of January.
    ASSERT_EQ(days.size(), 34U);  // 1969-11-30 to 1970-01-02
    EXPECT_EQ(days[31], (Row{"1969-12-31", 1, 2}));
    EXPECT_EQ(days[32], (Row{"1970-01-01", 0, 0}));
    EXPECT_EQ(days[33], (Row{"1970-01-02", 3, 21}));
}

TEST(FieldCounts, ARangeFromAFilterAndTheLastPeriodsOfAChart) {
    const std::vector<MessageRecord> records =
        dated({{utc(2026, 11, 30), 1}, {utc(2026, 12, 3), 2}, {utc(2026, 12, 3, 9), 4}});
    MessageFilter filter;
    ASSERT_EQ(addFilter(filter, FilterField::since, "2026-12-02T10:00"), "");
    ASSERT_EQ(addFilter(filter, FilterField::until, "2027-02-01"), "");
    GroupTable days = counted(CountField::day, records);
    const KeyRange named = dateRange(CountField::day, filter);
    // The time of day in the filter is dropped: 10:00 on 2 December still names that whole day.
    EXPECT_EQ(named.first, dayOf(utc(2026, 12, 2)));
    EXPECT_EQ(named.last, dayOf(utc(2027, 2, 1)));
    const KeyRange months = dateRange(CountField::month, filter);
    const FieldCounts byMonth = orderedCounts(counted(CountField::month, records), months);
    // December, January and February. The November message is in the table but outside the range,
    // and the two months without messages are listed all the same.
    ASSERT_EQ(byMonth.order.size(), 3U);
    EXPECT_EQ(groupText(byMonth.table, byMonth.order.back()), "2027-02");

    // Taken in a statement of its own, because the next one moves the table away. The 30 days end
    // at the last day with messages, 3 December, and so begin on 4 November.
    const KeyRange chartRange = lastPeriods(days, 30);
    const FieldCounts chart = orderedCounts(std::move(days), chartRange);
    const std::vector<Row> rows = rowsOf(chart);
    ASSERT_EQ(rows.size(), 30U);
    EXPECT_EQ(rows.front(), (Row{"2026-11-04", 0, 0}));
    EXPECT_EQ(rows[26], (Row{"2026-11-30", 1, 1}));
    EXPECT_EQ(rows[29], (Row{"2026-12-03", 2, 6}));
    // With no messages and no range there is no first or last day to fill between, so nothing is
    // listed.
    EXPECT_EQ(orderedCounts(groupTable(CountField::day), {}).order.size(), 0U);
}

// Workers each count a share of the file (at least 16 blocks each, so 70,000 messages make three);
// added up, their tables are what one thread counts, for every field, with a filter too.
TEST(FieldCounts, SharesAddUpToWhatOneThreadCounts) {
    testing::ScratchDirectory scratch;
    // Written before openDirectory, which is given no path and has to find the file in place.
    samples::writeDirectory(directoryFileName, samples::realisticMessages(70000, 4, 300), 77);
    MessageFilter filter;
    ASSERT_EQ(addFilter(filter, FilterField::type, "B"), "");
    const MessageDirectory directory = openDirectory();
    for (const CountFieldName& entry : countFieldNames) {
        for (const MessageFilter& given : {MessageFilter{}, filter}) {
            SCOPED_TRACE(std::string{entry.name} + (anyFilter(given) ? ", bulletins" : ""));
            const FieldCounts alone = countByField(directory, entry.field, given, 0);
            const FieldCounts shared = countByField(directory, entry.field, given, 3);
            EXPECT_EQ(rowsOf(shared), rowsOf(alone));
            EXPECT_EQ(shared.table.messages, alone.table.messages);
            EXPECT_EQ(shared.table.bytes, alone.table.bytes);
            // Keeps the comparisons above from passing on empty tables: without a filter all
            // 70,000 messages must be there, with it more than 20,000.
            EXPECT_GT(alone.table.messages, anyFilter(given) ? 20000 : 69999);
        }
    }
}

TEST(FieldCounts, TheFieldsUnderTheirNames) {
    EXPECT_EQ(countFieldNamed("from-bbs"), CountField::fromBbs);
    EXPECT_EQ(countFieldNamed("month"), CountField::month);
    // Names match by exact case, and an unknown name gives no value instead of a default field.
    EXPECT_EQ(countFieldNamed("From"), std::nullopt);
    EXPECT_EQ(countFieldNamed("title"), std::nullopt);
}

}  // namespace
}  // namespace vesk
