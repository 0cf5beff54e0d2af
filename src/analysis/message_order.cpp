#include "analysis/message_order.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "directory/field_text.hpp"
#include "directory/message_pass.hpp"
#include "model/code_words.hpp"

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
// texts, so each different text is numbered once during the pass, in a table of open addressing,
// and the numbers give the ranks once it is over. A text is held as the field's codes up to its
// first NUL, eight to a word and zero after the text's end, so that two records whose field holds
// the same text give the same words whatever follows the NUL, and texts compare a word at a time.
template <std::size_t Words>
using PackedText = std::array<codeWords::Word, Words>;

constexpr std::size_t wordsOf(FieldPlace place) {
    return (place.width + codeWords::wordCodes - 1) / codeWords::wordCodes;
}

// The words of a field read whole stay inside the record.
static_assert(recordPlace::atBbs.offset + wordsOf(recordPlace::atBbs) * 8 <= recordLength);
static_assert(recordPlace::sender.offset + wordsOf(recordPlace::sender) * 8 <= recordLength);
static_assert(recordPlace::recipient.offset + wordsOf(recordPlace::recipient) * 8 <= recordLength);

template <std::size_t Words>
PackedText<Words> packedText(RecordBytes bytes, FieldPlace place) {
    PackedText<Words> text{};
    for (std::size_t w = 0; w < Words; ++w) {
        const std::size_t first = w * codeWords::wordCodes;
        codeWords::Word word = 0;
        std::memcpy(&word, bytes.data() + place.offset + first, sizeof word);
        const codeWords::Word ends =
            codeWords::equalTo(word, 0) | codeWords::marksFrom(place.width - first);
        if (ends == 0) {
            text[w] = word;
            continue;
        }
        const std::size_t kept = codeWords::plainCodes(ends);
        text[w] = kept == 0 ? 0 : word & (~codeWords::Word{0} >> (64 - 8 * kept));
        break;
    }
    return text;
}

// The words with their first code highest, so that they compare as the texts do.
template <std::size_t Words>
bool textBefore(const PackedText<Words>& a, const PackedText<Words>& b) {
    for (std::size_t w = 0; w < Words; ++w) {
        if (a[w] != b[w]) return __builtin_bswap64(a[w]) < __builtin_bswap64(b[w]);
    }
    return false;
}

template <std::size_t Words>
class TextNumbers {
  public:
    std::uint32_t numberOf(const PackedText<Words>& text) {
        if (2 * (texts_.size() + 1) > slots_.size()) grow();
        std::size_t at = slotOf(text);
        while (slots_[at] != empty) {
            if (sameText(texts_[slots_[at]], text)) return slots_[at];
            at = (at + 1) & (slots_.size() - 1);
        }
        slots_[at] = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back(text);
        return slots_[at];
    }

    // The numbers in the byte order of their texts.
    std::vector<std::uint32_t> inTextOrder() const {
        std::vector<std::uint32_t> numbers(texts_.size());
        for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::uint32_t>(i);
        std::sort(numbers.begin(), numbers.end(), [this](std::uint32_t a, std::uint32_t b) {
            return textBefore(texts_[a], texts_[b]);
        });
        return numbers;
    }

  private:
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;

    // The words folded into one, each turned by its own amount, and mixed by one multiplication:
    // no chain of multiplications a message.
    std::size_t slotOf(const PackedText<Words>& text) const {
        codeWords::Word folded = 0;
        for (std::size_t w = 0; w < Words; ++w) {
            folded ^= std::rotl(text[w], static_cast<int>(w * 23 % 64));
        }
        const std::uint64_t hash = folded * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(hash >> 32) & (slots_.size() - 1);
    }

    static bool sameText(const PackedText<Words>& a, const PackedText<Words>& b) {
        codeWords::Word differ = 0;
        for (std::size_t w = 0; w < Words; ++w) differ |= a[w] ^ b[w];
        return differ == 0;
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
    std::vector<PackedText<Words>> texts_;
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

// Each text's messages in one run, the runs in the texts' byte order (or the other way), each run
// in the file's order: one pass of a counting sort over the texts' numbers.
std::vector<ListPlace> placesByNumber(const std::vector<SortWord>& words,
                                      std::vector<std::uint32_t> numbers, bool reversed) {
    std::vector<std::size_t> starts(numbers.size());
    for (const SortWord word : words) ++starts[keyOf(word)];
    if (reversed) std::reverse(numbers.begin(), numbers.end());
    std::size_t next = 0;
    for (const std::uint32_t number : numbers) next += std::exchange(starts[number], next);
    std::vector<ListPlace> places(words.size());
    for (const SortWord word : words) {
        places[starts[keyOf(word)]++] = static_cast<ListPlace>(word);
    }
    return places;
}

template <std::size_t Words>
std::vector<ListPlace> inTextOrder(MessageDirectory& directory, const MessageFilter& filter,
                                   FieldPlace place, bool reversed) {
    TextNumbers<Words> texts;
    const std::vector<SortWord> words = collectWords(directory, filter, [&](RecordBytes bytes) {
        return texts.numberOf(packedText<Words>(bytes, place));
    });
    return placesByNumber(words, texts.inTextOrder(), reversed);
}

std::vector<ListPlace> inTextOrder(MessageDirectory& directory, const MessageFilter& filter,
                                   OrderKey key, bool reversed) {
    constexpr std::size_t shortWords = wordsOf(recordPlace::sender);
    static_assert(shortWords == wordsOf(recordPlace::recipient));
    if (key == OrderKey::at) {
        return inTextOrder<wordsOf(recordPlace::atBbs)>(directory, filter, recordPlace::atBbs,
                                                        reversed);
    }
    return inTextOrder<shortWords>(directory, filter, textPlace(key), reversed);
}

std::vector<SortWord> collectNumberWords(MessageDirectory& directory, const MessageFilter& filter,
                                         OrderKey key) {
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

// ---- An order brought up to date.

// Each message's key and whether it passes the filter, by its place (place 0 is none): a text's
// key is its rank.
struct PlaceKeys {
    std::vector<std::uint32_t> keys;
    std::vector<std::uint8_t> passing;  // a byte a message: a bit costs more than it saves
};

template <typename KeyOf>
PlaceKeys collectPlaceKeys(MessageDirectory& directory, const MessageFilter& filter,
                           KeyOf keyOfRecord) {
    PlaceKeys now{{0}, {0}};
    now.keys.reserve(recordsNow(directory) + 1);
    now.passing.reserve(recordsNow(directory) + 1);
    const bool filtered = anyFilter(filter);
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t, RecordBytes bytes) {
            now.passing.push_back(!filtered || passesFilter(filter, bytes) ? 1 : 0);
            now.keys.push_back(keyOfRecord(bytes));
            return true;
        });
    return now;
}

template <std::size_t Words>
PlaceKeys textPlaceKeys(MessageDirectory& directory, const MessageFilter& filter,
                        FieldPlace place) {
    TextNumbers<Words> texts;
    PlaceKeys now = collectPlaceKeys(directory, filter, [&](RecordBytes bytes) {
        return texts.numberOf(packedText<Words>(bytes, place));
    });
    const std::vector<std::uint32_t> numbers = texts.inTextOrder();
    std::vector<std::uint32_t> rank(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        rank[numbers[i]] = static_cast<std::uint32_t>(i);
    }
    for (std::uint32_t& key : now.keys) key = rank[key];
    return now;
}

PlaceKeys placeKeys(MessageDirectory& directory, const MessageFilter& filter, OrderKey key) {
    if (key == OrderKey::at) {
        return textPlaceKeys<wordsOf(recordPlace::atBbs)>(directory, filter, recordPlace::atBbs);
    }
    if (isTextKey(key)) {
        return textPlaceKeys<wordsOf(recordPlace::sender)>(directory, filter, textPlace(key));
    }
    const FieldPlace place = numberPlace(key);
    return collectPlaceKeys(directory, filter,
                            [place](RecordBytes bytes) { return numberKey(bytes, place); });
}

// Whether place a comes before place b: by the key either way, a tie by the place.
struct ComesBefore {
    const std::vector<std::uint32_t>& keys;
    bool reversed;
    bool operator()(ListPlace a, ListPlace b) const {
        if (keys[a] != keys[b]) return reversed ? keys[a] > keys[b] : keys[a] < keys[b];
        return a < b;
    }
};

bool stillPasses(const PlaceKeys& now, ListPlace place) {
    return place < now.passing.size() && now.passing[place] != 0;
}

// How the messages of an earlier look stand in the order now.
struct KeptPlaces {
    bool inOrder = true;  // those that still pass still stand in the order
    bool allPass = true;  // and every one of them still passes
};

// Marks in `listed` each message of `before` that still passes.
KeptPlaces keptInOrder(const PlaceKeys& now, const ComesBefore& comes,
                       const std::vector<ListPlace>& before, std::vector<std::uint8_t>& listed) {
    KeptPlaces kept;
    std::optional<ListPlace> last;
    for (const ListPlace place : before) {
        if (!stillPasses(now, place)) {
            kept.allPass = false;
            continue;
        }
        if (last && !comes(*last, place)) return {false, false};
        listed[place] = 1;
        last = place;
    }
    return kept;
}

// Those that pass and were not in the earlier look, in the order.
std::vector<ListPlace> addedPlaces(const PlaceKeys& now, const ComesBefore& comes,
                                   const std::vector<std::uint8_t>& listed) {
    std::vector<ListPlace> added;
    for (std::size_t place = 0; place < now.passing.size(); ++place) {
        if (now.passing[place] != 0 && listed[place] == 0) {
            added.push_back(static_cast<ListPlace>(place));
        }
    }
    std::sort(added.begin(), added.end(), comes);
    return added;
}

// Where every message of `before` still passes, as after messages appended, the few added ones
// find their places by halving and the runs between them are copied whole.
std::vector<ListPlace> insertedPlaces(const ComesBefore& comes,
                                      const std::vector<ListPlace>& before,
                                      const std::vector<ListPlace>& added) {
    std::vector<ListPlace> places;
    places.reserve(before.size() + added.size());
    auto from = before.begin();
    for (const ListPlace place : added) {
        const auto at = std::lower_bound(from, before.end(), place, comes);
        places.insert(places.end(), from, at);
        places.push_back(place);
        from = at;
    }
    places.insert(places.end(), from, before.end());
    return places;
}

// The messages of `before` that still pass merged with those that pass and were not in it.
std::vector<ListPlace> mergedPlaces(const PlaceKeys& now, const ComesBefore& comes,
                                    const std::vector<ListPlace>& before,
                                    const std::vector<ListPlace>& added) {
    std::vector<ListPlace> places;
    places.reserve(before.size() + added.size());
    auto next = added.begin();
    for (const ListPlace place : before) {
        if (!stillPasses(now, place)) continue;
        while (next != added.end() && comes(*next, place)) places.push_back(*next++);
        places.push_back(place);
    }
    places.insert(places.end(), next, added.end());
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
    if (isTextKey(order.key)) return inTextOrder(directory, filter, order.key, order.reversed);
    std::vector<SortWord> words = collectNumberWords(directory, filter, order.key);
    sortByKey(words, order.reversed);
    return placesOf(words);
}

std::vector<ListPlace> reorderedMessages(MessageDirectory& directory, const MessageFilter& filter,
                                         ListOrder order, const std::vector<ListPlace>& before) {
    if (order.key == OrderKey::position) return orderedMessages(directory, filter, order);
    const PlaceKeys now = placeKeys(directory, filter, order.key);
    const ComesBefore comes{now.keys, order.reversed};
    std::vector<std::uint8_t> listed(now.passing.size(), 0);
    const KeptPlaces kept = keptInOrder(now, comes, before, listed);
    if (!kept.inOrder) return orderedMessages(directory, filter, order);
    const std::vector<ListPlace> added = addedPlaces(now, comes, listed);
    if (kept.allPass) return insertedPlaces(comes, before, added);
    return mergedPlaces(now, comes, before, added);
}

}  // namespace vesk
