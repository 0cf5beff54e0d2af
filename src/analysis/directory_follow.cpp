#include "analysis/directory_follow.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "model/code_words.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

namespace vesk {

namespace {

using codeWords::Word;

// The compared bytes of a record, a word at a time: the type, status, number, size and date as
// they are, then each text up to its NUL, the bytes after it and beyond the field taken as zero,
// so that leftovers behind a text change nothing. Each word has a slot of its own, and its slot's
// key; the words are mixed in two sums that the processor adds side by side: the keyed halves of
// each word multiplied together, which mixes its bits, and the word itself, which a change of
// any one word always changes.
constexpr std::size_t wordsOf(FieldPlace place) {
    return (place.width + codeWords::wordCodes - 1) / codeWords::wordCodes;
}
constexpr std::size_t headWords = 2;  // type, status, number, size and date: 14 bytes
constexpr std::size_t slotCount = headWords + wordsOf(recordPlace::fromBbs) +
                                  wordsOf(recordPlace::atBbs) + wordsOf(recordPlace::sender) +
                                  wordsOf(recordPlace::recipient) + wordsOf(recordPlace::bid) +
                                  wordsOf(recordPlace::title);
static_assert(recordPlace::date.offset + recordPlace::date.width == recordPlace::fromBbs.offset);

// The first slot of each text field's words, in the order of the record.
template <FieldPlace place>
constexpr std::size_t fieldSlot() {
    constexpr std::array places{recordPlace::fromBbs,   recordPlace::atBbs, recordPlace::sender,
                                recordPlace::recipient, recordPlace::bid,   recordPlace::title};
    std::size_t slot = headWords;
    for (const FieldPlace other : places) {
        if (other.offset == place.offset) break;
        slot += wordsOf(other);
    }
    return slot;
}

constexpr std::uint64_t splitMix(std::uint64_t value) {
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

constexpr std::array<Word, slotCount> slotKeys = [] {
    std::array<Word, slotCount> keys{};
    for (std::size_t i = 0; i < slotCount; ++i) keys[i] = splitMix(0x9e3779b97f4a7c15ull * (i + 1));
    return keys;
}();

struct Fingerprint {
    Word products = 0;
    Word sum = 0;
};

Word loadWord(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The bytes of the word before the first one marked, the others zero; all of it where none is.
Word bytesBefore(Word word, Word marked) {
    if constexpr (codeWords::littleEndian) {
        return word & (((marked & (~marked + 1)) >> 7) - 1);
    } else {
        return marked == 0 ? word : word & ~((std::bit_floor(marked) << 1) - 1);
    }
}

template <std::size_t slot>
void mixWord(Fingerprint& fingerprint, Word word) {
    const Word keyed = word ^ slotKeys[slot];
    fingerprint.products += (keyed & 0xffffffffu) * (keyed >> 32);
    fingerprint.sum += word;
}

// The words of the field up to the one that holds its NUL, that one with the bytes after the NUL
// as zero; the words after it are not mixed at all (a text cut short leaves out those slots).
template <FieldPlace place, std::size_t slot>
void mixText(Fingerprint& fingerprint, const char* record) {
    constexpr std::size_t at = (slot - fieldSlot<place>()) * codeWords::wordCodes;
    const Word codes = loadWord(record + place.offset + at);
    const Word marked = codeWords::equalTo(codes, 0) | codeWords::marksFrom(place.width - at);
    if constexpr (at + codeWords::wordCodes < place.width) {
        if (marked == 0) {
            mixWord<slot>(fingerprint, codes);
            mixText<place, slot + 1>(fingerprint, record);
            return;
        }
    }
    mixWord<slot>(fingerprint, bytesBefore(codes, marked));
}

// The bytes of a block of records, 32 at a time in four lanes that the processor works side by
// side: the keyed halves of each word multiplied, and the words summed, as for a record; each
// word's key is its own (a step of the golden ratio from the last), so that no two places of the
// block mix alike and records that trade places change the sum.
Word blockHash(const char* bytes, std::size_t size) {
    constexpr std::size_t lanes = 4;
    constexpr Word keyStep = 0x9e3779b97f4a7c15ull;
    std::array<Word, lanes> products{};
    std::array<Word, lanes> sums{};
    std::array<Word, lanes> keys{};
    for (std::size_t lane = 0; lane < lanes; ++lane) keys[lane] = slotKeys[0] + keyStep * lane;
    std::size_t at = 0;
    for (; at + lanes * sizeof(Word) <= size; at += lanes * sizeof(Word)) {
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            const Word word = loadWord(bytes + at + lane * sizeof(Word));
            const Word keyed = word ^ keys[lane];
            products[lane] += (keyed & 0xffffffffu) * (keyed >> 32);
            sums[lane] += word;
            keys[lane] += keyStep * lanes;
        }
    }
    Word hash = splitMix(size);
    for (; at < size; at += sizeof(Word)) {
        Word rest = 0;
        std::memcpy(&rest, bytes + at, std::min(size - at, sizeof rest));
        hash = splitMix(hash ^ rest);
    }
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        hash = splitMix(hash ^ products[lane]) ^ splitMix(hash + sums[lane]);
    }
    return hash;
}

bool numberBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number < b.number;
}

bool numberThenPlaceBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number != b.number ? a.number < b.number : a.position < b.position;
}

// One look at the directory, in progress.
struct Look {
    KnownMessages& known;
    std::vector<bool> seen;           // beside known.byNumber: found again in this look
    PageArray<KnownMessage> arrived;  // numbers, or copies of a number, not known before
    std::size_t next = 0;             // the known message after the last one found again
    bool blockAsBefore = false;       // the block of the record holds what it held last time
    std::size_t wholeBlocks = 0;      // the whole blocks met at their places from the start
};

std::uint32_t placeOf(std::int64_t position) {
    if (position > std::numeric_limits<std::uint32_t>::max()) {
        fatalError(subscriptOutOfRange,
                   std::string{directoryFileName} + ": too many messages to follow");
    }
    return static_cast<std::uint32_t>(position);
}

// Whether the known message at `index` is the first copy of `number` not yet found again.
bool isNextCopy(const Look& look, std::size_t index, std::int32_t number) {
    const auto& byNumber = look.known.byNumber;
    if (index >= byNumber.size() || byNumber[index].number != number || look.seen[index]) {
        return false;
    }
    return index == 0 || byNumber[index - 1].number != number || look.seen[index - 1];
}

// The known message that this copy of `number` is: the copies of a number are met in the order
// of the file, so those found again in this look come first among them. A server numbers its
// messages in the order it writes them, so the one after the last found is tried first.
std::size_t knownCopy(const Look& look, std::int32_t number) {
    if (isNextCopy(look, look.next, number)) return look.next;
    const auto& byNumber = look.known.byNumber;
    const auto [first, last] = std::equal_range(byNumber.begin(), byNumber.end(),
                                                KnownMessage{number, 0, 0}, numberBefore);
    const auto copy = std::partition_point(first, last, [&](const KnownMessage& message) {
        return look.seen[static_cast<std::size_t>(&message - byNumber.data())];
    });
    return static_cast<std::size_t>(copy - byNumber.begin());
}

// A whole block at its place in the pass is the same as at the last look when its bytes hash the
// same; where the file ends inside a block, the blocks after it are not at their places.
void startBlock(Look& look, const RecordBlock& block) {
    look.blockAsBefore = false;
    const std::int64_t offset = block.firstRecord - 2;
    const auto index = static_cast<std::size_t>(offset / blockRecords);
    if (block.wholeRecords != blockRecords || offset % blockRecords != 0 ||
        index != look.wholeBlocks) {
        return;
    }
    const Word hash = blockHash(block.bytes.data(), block.bytes.size());
    auto& blocks = look.known.blockHashes;
    if (index < blocks.size()) {
        look.blockAsBefore = blocks[index] == hash;
        blocks[index] = hash;
    } else {
        blocks.push_back(hash);
    }
    look.wholeBlocks = index + 1;
}

// Each record is the known message of its number (its next copy) or a new one. In a block that
// holds what it held, a record at the place its message had is that message unchanged: what a
// fingerprint of its bytes would tell, without it.
void meetRecord(Look& look, std::int64_t position, RecordBytes bytes, const FollowReport& report) {
    const std::int32_t number = int32At(bytes, recordPlace::number);
    const std::size_t copy = knownCopy(look, number);
    auto& byNumber = look.known.byNumber;
    const bool isKnown = copy < byNumber.size() && byNumber[copy].number == number;
    if (isKnown && look.blockAsBefore && byNumber[copy].position == position) {
        look.seen[copy] = true;
        look.next = copy + 1;
        return;
    }
    const KnownMessage now{number, placeOf(position), fieldsFingerprint(bytes)};
    if (!isKnown) {
        look.arrived.push_back(now);
        report.message(FollowEvent::newMessage, position, bytes);
        return;
    }
    look.seen[copy] = true;
    look.next = copy + 1;
    KnownMessage& known = byNumber[copy];
    if (known.fields != now.fields) report.message(FollowEvent::changed, position, bytes);
    known = now;
}

// Every message not found again is told, in the order of the places it had, and forgotten. The
// messages found again move to the front in their order, the others behind them, in place: a
// directory cut to nothing needs no second table of what it held.
void dropUnseen(Look& look, const FollowReport& report) {
    auto& byNumber = look.known.byNumber;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < byNumber.size(); ++i) {
        if (look.seen[i]) std::swap(byNumber[kept++], byNumber[i]);
    }
    std::sort(byNumber.begin() + kept, byNumber.end(),
              [](const KnownMessage& a, const KnownMessage& b) { return a.position < b.position; });
    for (std::size_t i = kept; i < byNumber.size(); ++i) {
        report.removed(byNumber[i].position, byNumber[i].number);
    }
    byNumber.resize(kept);
}

// The new messages join the known ones in their order, merged from the back in place. The pages
// grow without a copy of what they hold, and are never left larger than the messages they hold:
// 16 bytes a message is the budget. A server numbers its messages in the order it writes them, so
// the new ones are mostly in order already, and behind the known ones.
void mergeArrived(KnownMessages& known, PageArray<KnownMessage>& arrived) {
    if (!std::is_sorted(arrived.begin(), arrived.end(), numberThenPlaceBefore)) {
        std::sort(arrived.begin(), arrived.end(), numberThenPlaceBefore);
    }
    auto& byNumber = known.byNumber;
    if (byNumber.empty()) {
        byNumber.swap(arrived);
        return;
    }
    std::size_t older = byNumber.size();
    std::size_t newer = arrived.size();
    byNumber.resize(older + newer);
    for (std::size_t out = older + newer; newer > 0;) {
        const bool olderLast =
            older > 0 && numberThenPlaceBefore(arrived[newer - 1], byNumber[older - 1]);
        byNumber[--out] = olderLast ? byNumber[--older] : arrived[--newer];
    }
}

}  // namespace

std::string_view followEventName(FollowEvent event) {
    switch (event) {
        case FollowEvent::newMessage:
            return "new";
        case FollowEvent::changed:
            return "changed";
        case FollowEvent::removed:
            break;
    }
    return "removed";
}

std::uint64_t fieldsFingerprint(RecordBytes bytes) {
    const char* record = bytes.data();
    Fingerprint fingerprint;
    mixWord<0>(fingerprint, loadWord(record));
    mixWord<1>(fingerprint, bytesBefore(loadWord(record + codeWords::wordCodes),
                                        codeWords::marksFrom(recordPlace::fromBbs.offset -
                                                             codeWords::wordCodes)));
    mixText<recordPlace::fromBbs, fieldSlot<recordPlace::fromBbs>()>(fingerprint, record);
    mixText<recordPlace::atBbs, fieldSlot<recordPlace::atBbs>()>(fingerprint, record);
    mixText<recordPlace::sender, fieldSlot<recordPlace::sender>()>(fingerprint, record);
    mixText<recordPlace::recipient, fieldSlot<recordPlace::recipient>()>(fingerprint, record);
    mixText<recordPlace::bid, fieldSlot<recordPlace::bid>()>(fingerprint, record);
    mixText<recordPlace::title, fieldSlot<recordPlace::title>()>(fingerprint, record);
    return splitMix(fingerprint.products ^ splitMix(fingerprint.sum));
}

void followDirectory(KnownMessages& known, MessageDirectory& directory, const RecordTest& includes,
                     const FollowReport& report) {
    Look look{known, std::vector<bool>(known.byNumber.size()), {}};
    // The first look meets every message as new: room for them all at once.
    if (known.byNumber.empty()) {
        look.arrived.reserve(static_cast<std::size_t>(
            std::max<std::int64_t>(directoryLength(directory) / recordLength - 1, 0)));
    }
    RecordBlock block;
    for (std::int64_t k = 2; takeRecord(directory, block, k); ++k) {
        if (k == block.firstRecord) startBlock(look, block);
        const RecordBytes bytes = heldRecord(block, k);
        if (!includes || includes(bytes)) meetRecord(look, k - 1, bytes, report);
    }
    known.blockHashes.resize(look.wholeBlocks);
    dropUnseen(look, report);
    mergeArrived(known, look.arrived);
    known.byNumber.shrink_to_fit();
}

}  // namespace vesk
