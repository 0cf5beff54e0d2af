/*
 * Groups message records by one field and turns the groups into an ordered list. A record becomes
 * a key, either packed words of text or one number for a date; groupOf finds or makes the key's
 * group, and the counts are raised there. Chunks stay where they are, so a reference to a group
 * outlives later additions. Tables counted apart are joined by addTable before orderedCounts sorts
 * them or fills the gaps between dates. A table must come from groupTable, since a default one has
 * no slots to probe.
 */
#include "analysis/field_counts.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "analysis/block_workers.hpp"
#include "directory/date_conversion.hpp"
#include "model/code_words.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

using codeWords::wordCodes;

// Must be a power of two, as slotOf masks with the number of slots less one instead of taking a
// remainder.
constexpr std::size_t firstSlots = 64;
// Rounded up to whole words, so a width of 9 would take 2. textKey writes into an array of this
// length, so no text field that placeOf returns may be wider than atBbs.
constexpr std::size_t mostKeyWords = (recordPlace::atBbs.width + wordCodes - 1) / wordCodes;

FieldPlace placeOf(CountField field) {
    switch (field) {
        case CountField::from:
            return recordPlace::sender;
        case CountField::fromBbs:
            return recordPlace::fromBbs;
        case CountField::to:
            return recordPlace::recipient;
        case CountField::at:
            return recordPlace::atBbs;
        case CountField::type:
            return recordPlace::type;
        case CountField::status:
            return recordPlace::status;
        case CountField::day:
        case CountField::month:
            break;
    }
    return recordPlace::date;
}

// The first `codes` codes of the word as they lie in memory, zeros after them: its lowest bytes,
// on the little-endian systems the build is for.
KeyWord keepCodes(KeyWord word, std::size_t codes) {
    // A whole word returns early because shifting a 64-bit value by 64 bits is undefined. For 3
    // codes the mask is 0xFFFFFF.
    if (codes >= wordCodes) return word;
    if (codes == 0) return 0;
    const auto bits = static_cast<unsigned>(codes * 8);
    return word & ((KeyWord{1} << bits) - 1);
}

// A text's key: its words up to the one that holds its end, the codes after the end zero. Every
// word read lies inside the record (no field ends within eight bytes of its end).
struct Key {
    std::array<KeyWord, mostKeyWords> words{};
    std::uint32_t count = 0;
};

Key textKey(RecordBytes bytes, FieldPlace place) {
    Key key;
    for (std::size_t at = 0; at < place.width; at += wordCodes) {
        KeyWord word = 0;
        std::memcpy(&word, bytes.data() + place.offset + at, sizeof word);
        // An end is marked at a zero code and from the field's width on, so bytes of the next
        // field that the eight-byte read picked up do not enter the key.
        const KeyWord ends = codeWords::equalTo(word, 0) | codeWords::marksFrom(place.width - at);
        key.words[key.count++] = ends == 0 ? word : keepCodes(word, codeWords::plainCodes(ends));
        // The word with the end is stored before the loop stops, so an empty text still has a key
        // of one word, zero.
        if (ends != 0) break;
    }
    return key;
}

Key numberKey(std::int64_t number) {
    Key key;
    key.words[0] = static_cast<KeyWord>(number);
    key.count = 1;
    return key;
}

std::uint64_t hashOf(const Key& key) {
    std::uint64_t hash = 0;
    for (std::uint32_t i = 0; i < key.count; ++i) {
        hash = (hash ^ key.words[i]) * 0x9E3779B97F4A7C15ULL;
    }
    // The slot comes from the low bits, and in a product those depend only on the low bits of the
    // factors. Folding the high bits down lets the later codes of a word count too.
    return hash ^ (hash >> 29);
}

const KeyWord* keyOf(const GroupTable& table, const CountGroup& group) {
    return &chunkEntry(table.words, group.keyAt);
}

bool sameKey(const GroupTable& table, const CountGroup& group, const Key& key) {
    if (group.keyWords != key.count) return false;
    const KeyWord* words = keyOf(table, group);
    for (std::uint32_t i = 0; i < key.count; ++i) {
        if (words[i] != key.words[i]) return false;
    }
    return true;
}

std::size_t slotOf(const GroupTable& table, std::uint64_t hash) {
    return static_cast<std::size_t>(hash) & (table.slots.size() - 1);
}

// The caller makes sure that the group has no slot yet and that one is free; without a free slot
// the probe would never end.
void placeGroup(GroupTable& table, std::uint32_t group, std::uint64_t hash) {
    std::size_t slot = slotOf(table, hash);
    while (table.slots[slot] != 0) slot = (slot + 1) & (table.slots.size() - 1);
    table.slots[slot] = group + 1;
}

// Groups do not keep their hash, so growing works it out again from the key's words, by the same
// hashOf that groupOf searches with.
KeyWord groupHash(const GroupTable& table, const CountGroup& group) {
    Key key;
    key.count = group.keyWords;
    std::copy_n(keyOf(table, group), group.keyWords, key.words.begin());
    return hashOf(key);
}

void growSlots(GroupTable& table) {
    table.slots = std::vector<std::uint32_t>();  // the old slots go before the new are taken
    // Twice the groups, rounded up to a power of two: 48 groups give bit_ceil(96), 128 slots, all
    // 0 and so empty.
    table.slots.resize(std::max(firstSlots, std::bit_ceil(std::size_t{groupCount(table)} * 2)));
    for (std::uint32_t i = 0; i < groupCount(table); ++i) {
        placeGroup(table, i, groupHash(table, countGroup(table, i)));
    }
}

// Room for `count` more entries in one chunk, from the returned place on.
template <typename Entry>
std::uint32_t takeRoom(Chunks<Entry>& chunks, std::uint32_t count) {
    const std::uint32_t inChunk = chunks.size & (Chunks<Entry>::length - 1);
    // A run that would cross the chunk's end starts in the next one, and the entries left over
    // stay unused. With 16,384 to a chunk, size 16,382 and count 5, size first moves on to 16,384.
    if (inChunk != 0 && inChunk + count > Chunks<Entry>::length) {
        chunks.size += Chunks<Entry>::length - inChunk;
    }
    if (chunks.size + count > chunks.chunks.size() * Chunks<Entry>::length) {
        chunks.chunks.push_back(std::make_unique<Entry[]>(Chunks<Entry>::length));
    }
    const std::uint32_t at = chunks.size;
    chunks.size += count;
    return at;
}

std::uint32_t addGroup(GroupTable& table, const Key& key, std::uint64_t hash) {
    // With 64 slots the 48th group still fits, 48 * 4 = 192, and the 49th, 196, makes them grow.
    // Growing outdates the empty slot that groupOf found, so placeGroup probes afresh.
    if ((std::size_t{groupCount(table)} + 1) * 4 > table.slots.size() * 3) growSlots(table);
    const std::uint32_t keyAt = takeRoom(table.words, key.count);
    std::copy_n(key.words.begin(), key.count, &chunkEntry(table.words, keyAt));
    const std::uint32_t group = takeRoom(table.groups, 1);
    chunkEntry(table.groups, group) = {0, 0, keyAt, key.count};
    placeGroup(table, group, hash);
    return group;
}

std::uint32_t groupOf(GroupTable& table, const Key& key) {
    const std::uint64_t hash = hashOf(key);
    // Groups are never taken out, so the first empty slot on the way proves that the key is new.
    // The quarter of the slots kept empty makes the loop end.
    for (std::size_t slot = slotOf(table, hash);; slot = (slot + 1) & (table.slots.size() - 1)) {
        const std::uint32_t taken = table.slots[slot];
        if (taken == 0) return addGroup(table, key, hash);
        if (sameKey(table, countGroup(table, taken - 1), key)) return taken - 1;
    }
}

std::int64_t dateKey(CountField field, std::int64_t day) {
    return field == CountField::month ? monthOfDay(day) : day;
}

// A date's group: the day's, as the last message's when it fell on the same day.
std::uint32_t dateGroup(GroupTable& table, std::int64_t day) {
    // The day is compared for months too, so the calendar is worked out only when the day changes.
    // lastGroup stays good as the table grows, since group indices do not move.
    if (day != table.lastDay) {
        table.lastGroup = groupOf(table, numberKey(dateKey(table.field, day)));
        table.lastDay = day;
    }
    return table.lastGroup;
}

std::uint32_t recordGroup(GroupTable& table, RecordBytes bytes) {
    if (isDateField(table.field)) return dateGroup(table, dayOf(int32At(bytes, recordPlace::date)));
    return groupOf(table, textKey(bytes, table.place));
}

// Only for a date field, whose key is a single number; negative ones, before 1970, come back from
// the unsigned word unchanged.
std::int64_t groupKey(const GroupTable& table, const CountGroup& group) {
    return static_cast<std::int64_t>(*keyOf(table, group));
}

std::chrono::year_month_day calendarDay(std::int64_t day) {
    return std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{day}}};
}

// Rounds down below zero too, for a positive divisor: by 86,400, -1 gives (-1 - 86,400 + 1) /
// 86,400 = -1, where plain division would give 0.
std::int64_t floorDivide(std::int64_t value, std::int64_t by) {
    return value >= 0 ? value / by : (value - by + 1) / by;
}

std::string dateText(CountField field, std::int64_t key) {
    char text[64];
    if (field == CountField::month) {
        // Key 683 gives 56 years and 11 months over, "2026-12"; key -1 gives year -1 and month 12,
        // "1969-12".
        const std::int64_t years = floorDivide(key, 12);
        std::snprintf(text, sizeof text, "%04lld-%02d", static_cast<long long>(1970 + years),
                      static_cast<int>(key - years * 12 + 1));
    } else {
        const std::chrono::year_month_day date = calendarDay(key);
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    }
    return text;
}

std::string keyCodes(const GroupTable& table, const CountGroup& group) {
    std::string codes(group.keyWords * wordCodes, '\0');
    std::memcpy(codes.data(), keyOf(table, group), codes.size());
    // A text that fills its words has no zero, so find gives npos and the width becomes the
    // length.
    codes.resize(std::min(codes.find('\0'), table.place.width));
    return codes;
}

// The codes of two keys of a text field in byte order: keys are zero after the text's end and a
// text holds no zero, so the bytes of the words compare as the texts do.
bool codesBefore(const GroupTable& table, const CountGroup& a, const CountGroup& b) {
    const std::uint32_t common = std::min(a.keyWords, b.keyWords);
    const int order = std::memcmp(keyOf(table, a), keyOf(table, b), common * sizeof(KeyWord));
    if (order != 0) return order < 0;
    return a.keyWords < b.keyWords;
}

// Texts by count, the largest first, ties by their codes in byte order.
void orderByCount(FieldCounts& counts) {
    const GroupTable& table = counts.table;
    counts.order.resize(groupCount(table));
    for (std::uint32_t i = 0; i < counts.order.size(); ++i) counts.order[i] = i;
    std::sort(counts.order.begin(), counts.order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const CountGroup& left = countGroup(table, a);
        const CountGroup& right = countGroup(table, b);
        // No two groups share a key, so the codes settle every tie and the list does not depend on
        // the order in which the workers' tables were added up.
        if (left.messages != right.messages) return left.messages > right.messages;
        return codesBefore(table, left, right);
    });
}

// Every date of the range, present or not, in date order.
void orderByDate(FieldCounts& counts, KeyRange range) {
    GroupTable& table = counts.table;
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (std::uint32_t i = 0; i < groupCount(table); ++i) {
        first = std::min(first, groupKey(table, countGroup(table, i)));
        last = std::max(last, groupKey(table, countGroup(table, i)));
    }
    // A given end replaces the one found, in either direction: it can add empty dates before the
    // first message or leave groups out of the order.
    first = range.first.value_or(first);
    last = range.last.value_or(last);
    for (std::int64_t key = first; key <= last; ++key) {
        // For a date without messages groupOf adds a group of zeros, so the table grows here; the
        // ends had to be settled before.
        counts.order.push_back(groupOf(table, numberKey(key)));
    }
}

}  // namespace

std::optional<CountField> countFieldNamed(std::string_view name) {
    for (const CountFieldName& entry : countFieldNames) {
        if (entry.name == name) return entry.field;
    }
    return std::nullopt;
}

GroupTable groupTable(CountField field) {
    GroupTable table;
    table.field = field;
    table.place = placeOf(field);
    table.slots.assign(firstSlots, 0);
    return table;
}

namespace {

void addMessage(GroupTable& table, RecordBytes bytes, std::int32_t size) {
    CountGroup& group = chunkEntry(table.groups, recordGroup(table, bytes));
    group.messages += 1;
    group.bytes += size;
    table.messages += 1;
    table.bytes += size;
}

}  // namespace

void countMessage(GroupTable& table, RecordBytes bytes) {
    addMessage(table, bytes, int32At(bytes, recordPlace::size));
}

void countMessage(std::span<GroupTable> tables, RecordBytes bytes) {
    const std::int32_t size = int32At(bytes, recordPlace::size);
    for (GroupTable& table : tables) addMessage(table, bytes, size);
}

std::int64_t dayOf(std::int64_t seconds) {
    return floorDivide(seconds, secondsPerDay);
}

std::int64_t monthOfDay(std::int64_t day) {
    const std::chrono::year_month_day date = calendarDay(day);
    // January 1970 is 0, December 1969 is -1, and December 2026 is 56 * 12 + 12 - 1 = 683.
    return (static_cast<int>(date.year()) - 1970) * 12 +
           static_cast<std::int64_t>(static_cast<unsigned>(date.month())) - 1;
}

KeyRange dateRange(CountField field, const MessageFilter& filter) {
    KeyRange range;
    // An end the filter does not give stays empty, and orderByDate then takes it from the groups.
    // By month, a since of 2026-12-15 becomes key 683, so the list starts at December.
    if (filter.given[static_cast<std::size_t>(FilterField::since)]) {
        range.first = dateKey(field, dayOf(filter.since));
    }
    if (filter.given[static_cast<std::size_t>(FilterField::until)]) {
        range.last = dateKey(field, dayOf(filter.until));
    }
    return range;
}

FieldCounts orderedCounts(GroupTable table, KeyRange range) {
    FieldCounts counts{std::move(table), {}};
    try {
        if (isDateField(counts.table.field)) {
            // An empty table has no dates to take an end from, so it lists something only when the
            // range gives both, and then all zeros.
            if (groupCount(counts.table) != 0 || (range.first && range.last)) {
                orderByDate(counts, range);
            }
        } else {
            orderByCount(counts);
        }
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
    return counts;
}

void keepFirst(FieldCounts& counts, std::size_t count) {
    if (counts.order.size() > count) counts.order.resize(count);
}

KeyRange lastPeriods(const GroupTable& table, std::int64_t count) {
    if (groupCount(table) == 0) return {};
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    for (std::uint32_t i = 0; i < groupCount(table); ++i) {
        last = std::max(last, groupKey(table, countGroup(table, i)));
    }
    // Both ends are included, hence the + 1: 12 months up to key 683 begin at 672, January 2026.
    return {last - count + 1, last};
}

GroupTable monthsOfDays(const GroupTable& days) {
    GroupTable months = groupTable(CountField::month);
    for (std::uint32_t i = 0; i < groupCount(days); ++i) {
        const CountGroup& day = countGroup(days, i);
        CountGroup& month =
            chunkEntry(months.groups, groupOf(months, numberKey(monthOfDay(groupKey(days, day)))));
        month.messages += day.messages;
        month.bytes += day.bytes;
    }
    months.messages = days.messages;
    months.bytes = days.bytes;
    return months;
}

std::string groupText(const GroupTable& table, std::uint32_t group) {
    const CountGroup& entry = countGroup(table, group);
    if (isDateField(table.field)) return dateText(table.field, groupKey(table, entry));
    return keyCodes(table, entry);
}

// Both tables must count the same field: the keys are copied as raw words, and nothing here
// compares the fields.
void addTable(GroupTable& into, const GroupTable& part) {
    for (std::uint32_t i = 0; i < groupCount(part); ++i) {
        const CountGroup& group = countGroup(part, i);
        Key key;
        key.count = group.keyWords;
        std::copy_n(keyOf(part, group), group.keyWords, key.words.begin());
        CountGroup& sum = chunkEntry(into.groups, groupOf(into, key));
        sum.messages += group.messages;
        sum.bytes += group.bytes;
    }
    into.messages += part.messages;
    into.bytes += part.bytes;
}

namespace {

// A share's table, made where its worker first adds to it.
using SharedTable = std::shared_ptr<GroupTable>;

template <typename Takes>
GroupTable countShares(const MessageDirectory& directory, CountField field, int workers,
                       Takes takes) {
    std::optional<GroupTable> whole;
    // The workers share `takes` by reference, so it must bear being called from several threads at
    // once; the counts need no lock, as each share has its own part.
    passSharesInParts(
        directory, workers, PassRange{}, SharedTable{},
        [field, &takes](SharedTable& part, const BlockRecords& records) {
            if (!part) part = std::make_shared<GroupTable>(groupTable(field));
            for (std::int64_t k = records.begin; k < records.end; ++k) {
                const RecordBytes bytes = heldRecord(*records.block, k);
                if (takes(bytes)) countMessage(*part, bytes);
            }
        },
        [&whole](SharedTable& part) { takeSharedPart(whole, part, addTable); });
    // When no share made a table, an empty one with slots is returned, so that orderedCounts can
    // still add dates to it.
    return whole ? std::move(*whole) : groupTable(field);
}

}  // namespace

FieldCounts countByField(const MessageDirectory& directory, CountField field,
                         const MessageFilter& filter, int workers) {
    GroupTable table;
    try {
        if (anyFilter(filter)) {
            table = countShares(directory, field, workers, [&filter](RecordBytes bytes) {
                return passesFilter(filter, bytes);
            });
        } else {
            table = countShares(directory, field, workers, [](RecordBytes) { return true; });
        }
    } catch (const std::bad_alloc&) {
        fatalError(outOfMemory);
    }
    return orderedCounts(std::move(table), dateRange(field, filter));
}

}  // namespace vesk
