#include "analysis/message_order.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "directory/field_text.hpp"
#include "directory/message_pass.hpp"

namespace vesk {

namespace {

// What a message is sorted by: eight bytes of key, then its place. Twelve bytes a message, so
// that the sort of five million messages stays within a few tens of megabytes.
struct SortEntry {
    std::uint32_t high;
    std::uint32_t low;
    ListPlace place;
};

bool entryBefore(const SortEntry& a, const SortEntry& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.place < b.place;
}

constexpr std::size_t keyBytes = 8;

std::string_view textOf(RecordBytes bytes, FieldPlace place) {
    return extractField(0, std::string_view{bytes.data() + place.offset, place.width}).text;
}

FieldPlace textPlace(OrderKey key) {
    switch (key) {
        case OrderKey::from:
            return recordPlace::sender;
        case OrderKey::to:
            return recordPlace::recipient;
        default:
            return recordPlace::atBbs;
    }
}

FieldPlace numberPlace(OrderKey key) {
    switch (key) {
        case OrderKey::number:
            return recordPlace::number;
        case OrderKey::date:
            return recordPlace::date;
        default:
            return recordPlace::size;
    }
}

bool isTextKey(OrderKey key) {
    return key == OrderKey::from || key == OrderKey::to || key == OrderKey::at;
}

// The first eight codes of the text, big-endian, zero after its end: the integers compare as the
// texts do, and exactly so for texts of fewer than eight codes.
std::pair<std::uint32_t, std::uint32_t> textKey(std::string_view text) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < keyBytes; ++i) {
        const auto code = i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
        key = (key << 8) | code;
    }
    return {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
}

SortEntry entryOf(OrderKey key, RecordBytes bytes, ListPlace place) {
    if (isTextKey(key)) {
        const auto [high, low] = textKey(textOf(bytes, textPlace(key)));
        return {high, low, place};
    }
    // The sign bit turned over, so that the unsigned integers compare as the signed values do.
    const auto biased = static_cast<std::uint32_t>(int32At(bytes, numberPlace(key))) ^ 0x80000000u;
    return {biased, 0, place};
}

std::vector<SortEntry> collectEntries(MessageDirectory& directory, const MessageFilter& filter,
                                      ListOrder order) {
    std::vector<SortEntry> entries;
    const bool filtered = anyFilter(filter);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t k, RecordBytes bytes) {
            if (filtered && !passesFilter(filter, bytes)) return true;
            SortEntry entry = entryOf(order.key, bytes, static_cast<ListPlace>(k - 1));
            if (order.reversed) entry.high = ~entry.high, entry.low = ~entry.low;
            entries.push_back(entry);
            return true;
        });
    return entries;
}

bool keyMayGoOn(const SortEntry& entry, bool reversed) {
    const std::uint32_t low = reversed ? ~entry.low : entry.low;
    return (low & 0xFFu) != 0;
}

bool sameKey(const SortEntry& a, const SortEntry& b) {
    return a.high == b.high && a.low == b.low;
}

// Messages whose texts share their first eight codes, sorted by the whole texts, read afresh.
void sortRunByText(MessageDirectory& directory, ListOrder order, SortEntry* first,
                   SortEntry* last) {
    std::vector<std::pair<std::string, ListPlace>> texts;
    for (SortEntry* entry = first; entry != last; ++entry) {
        readRecord(directory, std::int64_t{entry->place} + 1);
        texts.emplace_back(std::string{textOf(directory.buffer, textPlace(order.key))},
                           entry->place);
    }
    std::stable_sort(texts.begin(), texts.end(), [&order](const auto& a, const auto& b) {
        return order.reversed ? b.first < a.first : a.first < b.first;
    });
    for (std::size_t i = 0; i < texts.size(); ++i) first[i].place = texts[i].second;
}

void refineLongTexts(MessageDirectory& directory, ListOrder order,
                     std::vector<SortEntry>& entries) {
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t end = start + 1;
        while (end < entries.size() && sameKey(entries[start], entries[end])) ++end;
        if (end - start > 1 && keyMayGoOn(entries[start], order.reversed)) {
            sortRunByText(directory, order, entries.data() + start, entries.data() + end);
        }
        start = end;
    }
}

std::vector<ListPlace> placesOf(const std::vector<SortEntry>& entries) {
    std::vector<ListPlace> places;
    places.reserve(entries.size());
    for (const SortEntry& entry : entries) places.push_back(entry.place);
    return places;
}

std::vector<ListPlace> inFileOrder(MessageDirectory& directory, const MessageFilter& filter,
                                   bool reversed) {
    std::vector<ListPlace> places;
    const bool filtered = anyFilter(filter);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t k, RecordBytes bytes) {
            if (!filtered || passesFilter(filter, bytes)) {
                places.push_back(static_cast<ListPlace>(k - 1));
            }
            return true;
        });
    if (reversed) std::reverse(places.begin(), places.end());
    return places;
}

}  // namespace

std::optional<OrderKey> orderKeyNamed(std::string_view name) {
    for (const OrderName& entry : orderNames) {
        if (entry.name == name) return entry.key;
    }
    return std::nullopt;
}

const OrderName& orderName(OrderKey key) {
    return orderNames[static_cast<std::size_t>(key)];
}

OrderKey nextOrderKey(OrderKey key) {
    return orderNames[(static_cast<std::size_t>(key) + 1) % orderNames.size()].key;
}

bool comesBefore(OrderKey key, RecordBytes a, RecordBytes b) {
    if (key == OrderKey::position) return false;
    if (isTextKey(key)) return textOf(a, textPlace(key)) < textOf(b, textPlace(key));
    return int32At(a, numberPlace(key)) < int32At(b, numberPlace(key));
}

std::vector<bool> markedPlaces(MessageDirectory& directory,
                               const std::function<bool(RecordBytes)>& test) {
    std::vector<bool> marks(1, false);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t, RecordBytes bytes) {
            marks.push_back(test(bytes));
            return true;
        });
    return marks;
}

std::vector<ListPlace> orderedMessages(MessageDirectory& directory, const MessageFilter& filter,
                                       ListOrder order) {
    if (order.key == OrderKey::position) return inFileOrder(directory, filter, order.reversed);
    std::vector<SortEntry> entries = collectEntries(directory, filter, order);
    std::sort(entries.begin(), entries.end(), entryBefore);
    if (order.key == OrderKey::at) refineLongTexts(directory, order, entries);
    return placesOf(entries);
}

}  // namespace vesk
