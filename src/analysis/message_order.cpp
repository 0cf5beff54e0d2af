#include "analysis/message_order.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The @ BBS texts are many times longer than a key, and most of a server's messages share a few
// hundred of them: each different text is kept once with a number, and the messages are sorted by
// the rank of their text among all of them.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

struct TextNumbers {
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> numbers;

    std::uint32_t numberOf(std::string_view text) {
        const auto found = numbers.find(text);
        if (found != numbers.end()) return found->second;
        const auto number = static_cast<std::uint32_t>(numbers.size());
        numbers.emplace(std::string{text}, number);
        return number;
    }

    // The rank of each text's number in the byte order of the texts.
    std::vector<std::uint32_t> ranks() const {
        std::vector<std::pair<std::string_view, std::uint32_t>> texts(numbers.begin(),
                                                                      numbers.end());
        std::sort(texts.begin(), texts.end());
        std::vector<std::uint32_t> rank(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            rank[texts[i].second] = static_cast<std::uint32_t>(i);
        }
        return rank;
    }
};

// Room for every whole record the file holds now, so that the entries never grow by copying.
std::size_t recordsNow(const MessageDirectory& directory) {
    return static_cast<std::size_t>(std::max<std::int64_t>(wholeRecords(directory) - 1, 0));
}

std::vector<SortEntry> collectEntries(MessageDirectory& directory, const MessageFilter& filter,
                                      ListOrder order) {
    std::vector<SortEntry> entries;
    entries.reserve(recordsNow(directory));
    TextNumbers texts;
    const bool filtered = anyFilter(filter);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t k, RecordBytes bytes) {
            if (filtered && !passesFilter(filter, bytes)) return true;
            const auto place = static_cast<ListPlace>(k - 1);
            if (order.key == OrderKey::at) {
                entries.push_back({texts.numberOf(textOf(bytes, recordPlace::atBbs)), 0, place});
            } else {
                entries.push_back(entryOf(order.key, bytes, place));
            }
            return true;
        });
    if (order.key == OrderKey::at) {
        const std::vector<std::uint32_t> rank = texts.ranks();
        for (SortEntry& entry : entries) entry.high = rank[entry.high];
    }
    if (order.reversed) {
        for (SortEntry& entry : entries) entry.high = ~entry.high, entry.low = ~entry.low;
    }
    return entries;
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
    places.reserve(recordsNow(directory));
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
    return placesOf(entries);
}

}  // namespace vesk
