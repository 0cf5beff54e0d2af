// Messages grouped by one of their fields: how many messages and how many bytes each text of the
// field has (a sender, a distribution, a type letter), or each day or month of their dates. The
// one rule of grouping that the traffic screen and --count-by share.
//
// A pass adds every record to a table of groups, straight from the record's bytes. The table keeps
// each different key once, in words of eight codes: a text's codes before its first NUL, zeros
// after them (a text has no NUL, so the zeros tell where it ends), or the number of a day or a
// month. Its memory grows with the number of different keys, never with the number of messages.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/message_filter.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"

namespace vesk {

enum class CountField { from, fromBbs, to, at, type, status, day, month };

struct CountFieldName {
    CountField field;
    std::string_view name;
};

// The fields under the names a person gives them.
inline constexpr std::array<CountFieldName, 8> countFieldNames{{
    {CountField::from, "from"},
    {CountField::fromBbs, "from-bbs"},
    {CountField::to, "to"},
    {CountField::at, "at"},
    {CountField::type, "type"},
    {CountField::status, "status"},
    {CountField::day, "day"},
    {CountField::month, "month"},
}};

std::optional<CountField> countFieldNamed(std::string_view name);

// Days and months are listed in date order with every one between; texts by their counts.
inline bool isDateField(CountField field) {
    return field == CountField::day || field == CountField::month;
}

struct CountGroup {
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
    std::uint32_t keyAt = 0;  // where its key starts in the table's words
    std::uint32_t keyWords = 0;
};

using KeyWord = std::uint64_t;

// Entries that grow a chunk at a time and are never moved: a table's peak of memory is what it
// holds, not that and the copy that a growing vector makes of it.
template <typename Entry>
struct Chunks {
    static constexpr std::uint32_t shift = 14;
    static constexpr std::uint32_t length = std::uint32_t{1} << shift;
    std::vector<std::unique_ptr<Entry[]>> chunks;
    std::uint32_t size = 0;
};

template <typename Entry>
Entry& chunkEntry(Chunks<Entry>& chunks, std::uint32_t at) {
    return chunks.chunks[at >> Chunks<Entry>::shift][at & (Chunks<Entry>::length - 1)];
}
template <typename Entry>
const Entry& chunkEntry(const Chunks<Entry>& chunks, std::uint32_t at) {
    return chunks.chunks[at >> Chunks<Entry>::shift][at & (Chunks<Entry>::length - 1)];
}

struct GroupTable {
    CountField field = CountField::from;
    FieldPlace place{};
    Chunks<CountGroup> groups;
    Chunks<KeyWord> words;  // a key's words never cross from one chunk to the next
    // Each a group's index + 1, or 0 where none is; a power of two long, at most three quarters
    // of them taken, so that a probe meets an empty slot soon.
    std::vector<std::uint32_t> slots;
    std::int64_t messages = 0;
    std::int64_t bytes = 0;
    // Most messages follow one of the same day: the day last counted and its group.
    std::int64_t lastDay = std::numeric_limits<std::int64_t>::min();
    std::uint32_t lastGroup = 0;
};

inline std::uint32_t groupCount(const GroupTable& table) {
    return table.groups.size;
}
inline const CountGroup& countGroup(const GroupTable& table, std::uint32_t group) {
    return chunkEntry(table.groups, group);
}

GroupTable groupTable(CountField field);

// Adds the record's message to its group.
void countMessage(GroupTable& table, RecordBytes bytes);
// The same in every table, the message's size read once.
void countMessage(std::span<GroupTable> tables, RecordBytes bytes);

// The key of a day or a month: days since 1970-01-01, months since January 1970.
std::int64_t dayOf(std::int64_t seconds);
std::int64_t monthOfDay(std::int64_t day);

// The keys of the dates to list, both included; none given: from the first to the last present.
struct KeyRange {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
};

// The range a filter's --since and --until name, in days or months.
KeyRange dateRange(CountField field, const MessageFilter& filter);

// The groups of a table in the order they are listed: texts by their count of messages, the
// largest first, ties by their codes in byte order; days and months in date order, every one in
// the range, those with no message as groups of zeros. `table` keeps the whole: every message
// counted, also those of groups left out.
struct FieldCounts {
    GroupTable table;
    std::vector<std::uint32_t> order;  // indices of the table's groups
};

FieldCounts orderedCounts(GroupTable table, KeyRange range = {});
// Keeps the first `count` groups of the order.
void keepFirst(FieldCounts& counts, std::size_t count);
// The last `count` days or months up to the newest message's, as a chart shows them.
KeyRange lastPeriods(const GroupTable& table, std::int64_t count);

// The months of a table of days, as counting the same messages by month gives them.
GroupTable monthsOfDays(const GroupTable& days);

// The group's text: the field's codes (code page 437), or the date, "2026-12-01" or "2026-12".
std::string groupText(const GroupTable& table, std::uint32_t group);

// A pass over the messages of the directory as it is now that pass the filter, each added to
// every table. `beforeRead(k)` is told each record's number as passMessages tells it, and
// `goOn()` asked before each record is counted whether to go on. Returns false when it stopped.
template <typename BeforeRead, typename GoOn>
bool countMessages(MessageDirectory& directory, std::span<GroupTable> tables,
                   const MessageFilter& filter, BeforeRead beforeRead, GoOn goOn) {
    const bool filtered = anyFilter(filter);
    bool stopped = false;
    passMessages(directory, beforeRead, [&](std::int64_t, RecordBytes bytes) {
        if (!goOn()) {
            stopped = true;
            return false;
        }
        if (filtered && !passesFilter(filter, bytes)) return true;
        countMessage(tables, bytes);
        return true;
    });
    return !stopped;
}

// Adds every group of `part` to `into`, as counting its messages there would.
void addTable(GroupTable& into, const GroupTable& part);

// The script's pass: one field, every message that passes the filter, ordered. With workers,
// each counts a share of the file into a table of its own, and the tables are added up at the
// end, the first share's table taking the others.
FieldCounts countByField(const MessageDirectory& directory, CountField field,
                         const MessageFilter& filter = {}, int workers = 0);

}  // namespace vesk
