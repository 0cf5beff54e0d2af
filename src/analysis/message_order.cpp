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
// turned into ranks once it is over. @ BBS texts, up to 40 codes, are kept as strings.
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

// From and To hold at most seven codes: a text is its codes big-endian in one integer, zero after
// its end, which compares as the text does. The different ones are numbered in a table of open
// addressing, a few times cheaper a message than a table of strings.
class ShortTextNumbers {
  public:
    std::uint32_t numberOf(std::string_view text) {
        std::uint64_t packed = 0;
        for (std::size_t i = 0; i < shortText; ++i) {
            packed = (packed << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
        }
        if (2 * (texts_.size() + 1) > slots_.size()) grow();
        std::size_t at = slotOf(packed);
        while (slots_[at] != empty) {
            if (texts_[slots_[at]] == packed) return slots_[at];
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(packed);
        return slots_[at];
    }

    std::vector<std::uint32_t> ranks() const {
        std::vector<std::uint32_t> byText(texts_.size());
        for (std::size_t i = 0; i < byText.size(); ++i) byText[i] = static_cast<std::uint32_t>(i);
        std::sort(byText.begin(), byText.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return texts_[a] < texts_[b]; });
        std::vector<std::uint32_t> rank(texts_.size());
        for (std::size_t i = 0; i < byText.size(); ++i) {
            rank[byText[i]] = static_cast<std::uint32_t>(i);
        }
        return rank;
    }

  private:
    static constexpr std::size_t shortText = 7;
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;

    std::size_t slotOf(std::uint64_t packed) const {
        return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> 32) &
               (slots_.size() - 1);
    }

    void grow() {
        slots_.assign(2 * slots_.size(), empty);
        for (std::size_t number = 0; number < texts_.size(); ++number) {
            std::size_t at = slotOf(texts_[number]);
            while (slots_[at] != empty) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = static_cast<std::uint32_t>(number);
        }
    }

    std::vector<std::uint32_t> slots_ = std::vector<std::uint32_t>(1024, empty);
    std::vector<std::uint64_t> texts_;
};

// Each message that passes, its place and the key that `keyOf` gives its bytes.
template <typename KeyOf>
std::vector<SortWord> collectWords(MessageDirectory& directory, const MessageFilter& filter,
                                   KeyOf keyOfRecord) {
    std::vector<SortWord> words;
    words.reserve(recordsNow(directory));
    const bool filtered = anyFilter(filter);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t k, RecordBytes bytes) {
            if (filtered && !passesFilter(filter, bytes)) return true;
            words.push_back(withKey(static_cast<SortWord>(k - 1), keyOfRecord(bytes)));
            return true;
        });
    return words;
}

// The texts' numbers turned into their ranks.
template <typename Numbers>
std::vector<SortWord> collectTextWords(MessageDirectory& directory, const MessageFilter& filter,
                                       FieldPlace place) {
    Numbers texts;
    std::vector<SortWord> words = collectWords(
        directory, filter, [&](RecordBytes bytes) { return texts.numberOf(textOf(bytes, place)); });
    const std::vector<std::uint32_t> rank = texts.ranks();
    for (SortWord& word : words) word = withKey(word, rank[keyOf(word)]);
    return words;
}

std::vector<SortWord> collectWords(MessageDirectory& directory, const MessageFilter& filter,
                                   OrderKey key) {
    if (key == OrderKey::at) {
        return collectTextWords<TextNumbers>(directory, filter, recordPlace::atBbs);
    }
    if (isTextKey(key)) {
        return collectTextWords<ShortTextNumbers>(directory, filter, textPlace(key));
    }
    const FieldPlace place = numberPlace(key);
    return collectWords(directory, filter,
                        [place](RecordBytes bytes) { return numberKey(bytes, place); });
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
