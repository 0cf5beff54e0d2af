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

// What a message is sorted by: a 32-bit key above its place, eight bytes a message. The sort is
// stable and by the key alone, so messages that tie keep the order of their places, the file's.
using SortWord = std::uint64_t;

constexpr int placeBits = 32;
constexpr int digitBits = 16;
constexpr std::size_t digitValues = std::size_t{1} << digitBits;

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

// The sign bit turned over, so that the unsigned integers compare as the signed values do.
std::uint32_t numberKey(RecordBytes bytes, FieldPlace place) {
    return static_cast<std::uint32_t>(int32At(bytes, place)) ^ 0x80000000u;
}

// A text field's key is the rank of its text among all the different texts of that field: most
// of a server's messages share a few thousand senders and recipients and a few hundred @ BBS
// texts, so each different text is kept once with a number during the pass, and the numbers are
// turned into ranks once it is over.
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

std::uint32_t keyOf(SortWord word) {
    return static_cast<std::uint32_t>(word >> placeBits);
}

SortWord withKey(SortWord word, std::uint32_t key) {
    return (SortWord{key} << placeBits) | (word & 0xFFFFFFFFu);
}

// Room for every whole record the file holds now, so that the words never grow by copying.
std::size_t recordsNow(const MessageDirectory& directory) {
    return static_cast<std::size_t>(std::max<std::int64_t>(wholeRecords(directory) - 1, 0));
}

std::vector<SortWord> collectWords(MessageDirectory& directory, const MessageFilter& filter,
                                   OrderKey key) {
    std::vector<SortWord> words;
    words.reserve(recordsNow(directory));
    TextNumbers texts;
    const bool filtered = anyFilter(filter);
    const bool text = isTextKey(key);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t k, RecordBytes bytes) {
            if (filtered && !passesFilter(filter, bytes)) return true;
            const std::uint32_t sortKey = text ? texts.numberOf(textOf(bytes, textPlace(key)))
                                               : numberKey(bytes, numberPlace(key));
            words.push_back(withKey(static_cast<SortWord>(k - 1), sortKey));
            return true;
        });
    if (text) {
        const std::vector<std::uint32_t> rank = texts.ranks();
        for (SortWord& word : words) word = withKey(word, rank[keyOf(word)]);
    }
    return words;
}

// Least significant digit first, sixteen bits of the key a pass, each pass stable: two passes
// over the words and a buffer of their size, where a comparison sort took several times as long.
void sortByKey(std::vector<SortWord>& words, bool reversed) {
    std::vector<SortWord> buffer(words.size());
    std::vector<std::size_t> starts(digitValues);
    for (int shift = placeBits; shift < 64; shift += digitBits) {
        const auto digit = [shift, reversed](SortWord word) {
            const auto value = static_cast<std::size_t>((word >> shift) & (digitValues - 1));
            return reversed ? digitValues - 1 - value : value;
        };
        std::fill(starts.begin(), starts.end(), 0);
        for (const SortWord word : words) ++starts[digit(word)];
        std::size_t next = 0;
        for (std::size_t& start : starts) next += std::exchange(start, next);
        for (const SortWord word : words) buffer[starts[digit(word)]++] = word;
        words.swap(buffer);
    }
}

std::vector<ListPlace> placesOf(const std::vector<SortWord>& words) {
    std::vector<ListPlace> places;
    places.reserve(words.size());
    for (const SortWord word : words) places.push_back(static_cast<ListPlace>(word));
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
    std::vector<SortWord> words = collectWords(directory, filter, order.key);
    sortByKey(words, order.reversed);
    return placesOf(words);
}

}  // namespace vesk
