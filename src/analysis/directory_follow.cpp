#include "analysis/directory_follow.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "analysis/block_workers.hpp"
#include "model/code_words.hpp"
#include "system/error_codes.hpp"
#include "system/run_time_report.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vesk {

namespace {

using codeWords::Word;

// Fingerprinting a block costs three quarters of what its read does, and a first look in shares
// keeps each worker on its own run of blocks: on 15 threads of a loaded machine six made the
// first look of 1,000,000 messages 1.1-1.2 times the floor, four 1.2-1.5, eight no better than
// six. Each costs a block of memory (0.26 MB) while the look runs.
constexpr int mostWorkers = 6;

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
// The first bytes are the lowest, on the little-endian systems the build is for.
Word bytesBefore(Word word, Word marked) {
    return word & (((marked & (~marked + 1)) >> 7) - 1);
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
// block mix alike and records that trade places change the sum. The wide form below mixes the
// same words the same way, eight lanes of a vector register at a time where the processor has
// them: the same hash, four times as fast (a block in a quarter of the time the kernel takes to
// copy it).
constexpr std::size_t hashLanes = 8;
constexpr Word keyStep = 0x9e3779b97f4a7c15ull;

using HashLanes = std::array<Word, hashLanes>;

// The lanes' products and sums, and the words after the last whole step of the lanes, in one hash.
Word foldHash(const HashLanes& products, const HashLanes& sums, const char* bytes, std::size_t at,
              std::size_t size) {
    Word hash = splitMix(size);
    for (; at < size; at += sizeof(Word)) {
        Word rest = 0;
        std::memcpy(&rest, bytes + at, std::min(size - at, sizeof rest));
        hash = splitMix(hash ^ rest);
    }
    for (std::size_t lane = 0; lane < hashLanes; ++lane) {
        hash = splitMix(hash ^ products[lane]) ^ splitMix(hash + sums[lane]);
    }
    return hash;
}

Word narrowBlockHash(const char* bytes, std::size_t size) {
    HashLanes products{};
    HashLanes sums{};
    HashLanes keys{};
    for (std::size_t lane = 0; lane < hashLanes; ++lane) keys[lane] = slotKeys[0] + keyStep * lane;
    constexpr std::size_t step = hashLanes * sizeof(Word);
    std::size_t at = 0;
    for (; at + step <= size; at += step) {
        for (std::size_t lane = 0; lane < hashLanes; ++lane) {
            const Word word = loadWord(bytes + at + lane * sizeof(Word));
            const Word keyed = word ^ keys[lane];
            products[lane] += (keyed & 0xffffffffu) * (keyed >> 32);
            sums[lane] += word;
            keys[lane] += keyStep * hashLanes;
        }
    }
    return foldHash(products, sums, bytes, at, size);
}

#if defined(__x86_64__)
// Two registers of four lanes each; one instruction multiplies the halves of four words.
__attribute__((target("avx2"))) Word wideBlockHash(const char* bytes, std::size_t size) {
    const __m256i step = _mm256_set1_epi64x(static_cast<long long>(keyStep * hashLanes));
    const auto keyOf = [](std::size_t lane) {
        return static_cast<long long>(slotKeys[0] + keyStep * lane);
    };
    __m256i keysLow = _mm256_set_epi64x(keyOf(3), keyOf(2), keyOf(1), keyOf(0));
    __m256i keysHigh = _mm256_set_epi64x(keyOf(7), keyOf(6), keyOf(5), keyOf(4));
    __m256i productsLow = _mm256_setzero_si256();
    __m256i productsHigh = _mm256_setzero_si256();
    __m256i sumsLow = _mm256_setzero_si256();
    __m256i sumsHigh = _mm256_setzero_si256();
    constexpr std::size_t stride = hashLanes * sizeof(Word);
    std::size_t at = 0;
    for (; at + stride <= size; at += stride) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32));
        const __m256i keyedLow = _mm256_xor_si256(low, keysLow);
        const __m256i keyedHigh = _mm256_xor_si256(high, keysHigh);
        productsLow = _mm256_add_epi64(productsLow,
                                       _mm256_mul_epu32(keyedLow, _mm256_srli_epi64(keyedLow, 32)));
        productsHigh = _mm256_add_epi64(
            productsHigh, _mm256_mul_epu32(keyedHigh, _mm256_srli_epi64(keyedHigh, 32)));
        sumsLow = _mm256_add_epi64(sumsLow, low);
        sumsHigh = _mm256_add_epi64(sumsHigh, high);
        keysLow = _mm256_add_epi64(keysLow, step);
        keysHigh = _mm256_add_epi64(keysHigh, step);
    }
    HashLanes products;
    HashLanes sums;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(products.data()), productsLow);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(products.data() + 4), productsHigh);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums.data()), sumsLow);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums.data() + 4), sumsHigh);
    return foldHash(products, sums, bytes, at, size);
}
#endif

using BlockHasher = Word (*)(const char*, std::size_t);

// The wide form where the processor has it, chosen once for the process.
BlockHasher chooseBlockHash() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return wideBlockHash;
#endif
    return narrowBlockHash;
}

Word blockHash(const char* bytes, std::size_t size) {
    static const BlockHasher hasher = chooseBlockHash();
    return hasher(bytes, size);
}

bool numberBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number < b.number;
}

bool numberThenPlaceBefore(const KnownMessage& a, const KnownMessage& b) {
    return a.number != b.number ? a.number < b.number : a.position < b.position;
}

// Beside known.byNumber, a bit a message: found again in this look. Plain words rather than
// std::vector<bool>, whose bit of a message took a division here.
class SeenMessages {
  public:
    explicit SeenMessages(std::size_t count) : words_((count + 63) / 64) {}
    bool operator[](std::size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
    void mark(std::size_t i) { words_[i / 64] |= Word{1} << (i % 64); }
    // Whether any of `from` to `to` (not included) is marked; and marking them all.
    bool anyIn(std::size_t from, std::size_t to) const {
        Word any = 0;
        forWords(from, to, [&any](const Word& word, Word bits) { any |= word & bits; });
        return any != 0;
    }
    void markAll(std::size_t from, std::size_t to) {
        forWords(from, to, [](Word& word, Word bits) { word |= bits; });
    }

  private:
    // Each word that holds some of `from` to `to`, with the bits of those it holds.
    template <typename Self, typename Visit>
    static void forWordsOf(Self& self, std::size_t from, std::size_t to, Visit visit) {
        for (std::size_t at = from; at < to;) {
            const std::size_t end = std::min(to, (at / 64 + 1) * 64);
            const std::size_t width = end - at;
            const Word bits = (width == 64 ? ~Word{0} : (Word{1} << width) - 1) << (at % 64);
            visit(self.words_[at / 64], bits);
            at = end;
        }
    }
    template <typename Visit>
    void forWords(std::size_t from, std::size_t to, Visit visit) const {
        forWordsOf(*this, from, to, visit);
    }
    template <typename Visit>
    void forWords(std::size_t from, std::size_t to, Visit visit) {
        forWordsOf(*this, from, to, visit);
    }

    std::vector<Word> words_;
};

// One look at the directory, in progress.
struct Look {
    KnownMessages& known;
    SeenMessages seen;
    std::size_t found = 0;            // how many are
    PageArray<KnownMessage> arrived;  // numbers, or copies of a number, not known before
    std::size_t next = 0;             // the known message after the last one found again
    std::size_t wholeBlocks = 0;      // the whole blocks met at their places from the start
};

// What a worker makes of a block of the pass: its hash where it is a whole block at a block's
// place, the number of each record, which records the look follows, and their fingerprints
// unless the block hashes as the block at its place did at the last look. The thread that meets
// the messages in the file's order then reads these few bytes a record, not the records (reading
// the numbers from the records themselves cost a fifth more).
struct BlockPart {
    bool whole = false;
    Word hash = 0;  // its lowest bit: inOrder
    bool asBefore = false;
    bool inOrder = false;               // each record's number above the one before
    std::vector<std::int32_t> numbers;  // empty: left to the thread that meets them
    bool firstLook = false;
    std::vector<KnownMessage> arrived;  // at a first look instead: each followed record, new
    std::vector<char> followed;         // empty: every record
    std::vector<Word> fingerprints;     // empty: none made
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

// In a worker: the block's part. A whole block at its place is hashed, and where its hash is the
// one `before` holds for that place (the hashes of the last look, which no thread changes during
// the pass) its records need no fingerprints.
void takeNumbers(BlockPart& part, const BlockRecords& records) {
    const auto count = static_cast<std::size_t>(records.end - records.begin);
    part.numbers.resize(count);
    const char* first = heldRecord(*records.block, records.begin).data();
    std::int32_t* numbers = part.numbers.data();
    for (std::size_t i = 0; i < count; ++i) {
        numbers[i] =
            int32At(RecordBytes{first + i * recordLength, recordLength}, recordPlace::number);
    }
}

// The lowest bit of a kept block hash tells whether the block's numbers are in order: the same
// bytes, the same numbers. (The next one, while a first look in shares makes them, that the
// block is whole.)
constexpr Word inOrderBit = 1;
constexpr Word wholeBit = 2;

// In a worker: the block's part. A whole block at its place is hashed, and where its hash is the
// one `before` holds for that place (the hashes of the last look, which no thread changes during
// the pass) its records need no fingerprints; without a filter, not even their numbers.
// At a first look every followed record is new: the worker makes it a known message whole.
void takeArrived(BlockPart& part, const BlockRecords& records, const RecordTest& includes) {
    part.arrived.clear();
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const RecordBytes bytes = heldRecord(*records.block, k);
        if (includes && !includes(bytes)) continue;
        part.arrived.push_back({int32At(bytes, recordPlace::number),
                                static_cast<std::uint32_t>(k - 1), fieldsFingerprint(bytes)});
    }
    part.inOrder = std::adjacent_find(part.arrived.begin(), part.arrived.end(),
                                      [](const KnownMessage& a, const KnownMessage& b) {
                                          return a.number >= b.number;
                                      }) == part.arrived.end();
}

// What the workers of a look share, none of which changes during the pass: the hashes of the
// last look and the test of what is followed.
struct WorkRules {
    const std::vector<Word>& before;
    const RecordTest& includes;
    bool firstLook;
};

void workOnBlock(BlockPart& part, const BlockRecords& records, const WorkRules& rules) {
    const std::vector<Word>& before = rules.before;
    const RecordTest& includes = rules.includes;
    const RecordBlock& block = *records.block;
    const std::int64_t offset = block.firstRecord - 2;
    part.whole = block.wholeRecords == blockRecords && offset % blockRecords == 0;
    part.asBefore = false;
    part.inOrder = false;
    Word hash = 0;
    if (part.whole) {
        hash = blockHash(block.bytes.data(), block.bytes.size()) & ~(inOrderBit | wholeBit);
        const auto index = static_cast<std::size_t>(offset / blockRecords);
        if (index < before.size() && (before[index] & ~(inOrderBit | wholeBit)) == hash) {
            part.asBefore = true;
            part.inOrder = (before[index] & inOrderBit) != 0;
        }
    }
    const auto count = static_cast<std::size_t>(records.end - records.begin);
    part.numbers.clear();
    part.followed.clear();
    part.fingerprints.clear();
    part.firstLook = rules.firstLook;
    if (rules.firstLook) {
        takeArrived(part, records, includes);
        part.hash = hash | (part.inOrder ? inOrderBit : 0);
        return;
    }
    if (!part.asBefore || includes) takeNumbers(part, records);
    if (!part.asBefore) {
        part.inOrder = std::adjacent_find(part.numbers.begin(), part.numbers.end(),
                                          std::greater_equal<>{}) == part.numbers.end();
    }
    part.hash = hash | (part.inOrder ? inOrderBit : 0);
    part.followed.assign(includes ? count : 0, 1);
    part.fingerprints.resize(part.asBefore ? 0 : count);
    if (!includes && part.asBefore) return;
    const char* first = heldRecord(block, records.begin).data();
    for (std::size_t i = 0; i < count; ++i) {
        const RecordBytes bytes{first + i * recordLength, recordLength};
        if (includes && !includes(bytes)) {
            part.followed[i] = 0;
        } else if (!part.asBefore) {
            part.fingerprints[i] = fieldsFingerprint(bytes);
        }
    }
}

// A whole block at its place in the pass is the same as at the last look when its bytes hash the
// same; where the file ends inside a block, the blocks after it are not at their places. The
// block's hash is kept for the next look.
bool blockAsBefore(Look& look, const BlockPart& part, const RecordBlock& block) {
    const auto index = static_cast<std::size_t>((block.firstRecord - 2) / blockRecords);
    if (!part.whole || index != look.wholeBlocks) return false;
    look.known.blockHashes.push_back(part.hash);
    look.wholeBlocks = index + 1;
    return part.asBefore;
}

// A record of the pass as the worker left it: its place, bytes and number, and its fingerprint
// where the worker made one.
struct MetRecord {
    std::int64_t position;
    RecordBytes bytes;
    std::int32_t number;
    const Word* fingerprint;
};

// A message not known before.
void arrive(Look& look, const MetRecord& record, Word fields, const FollowReport& report) {
    look.arrived.push_back({record.number, placeOf(record.position), fields});
    if (report.message) report.message(FollowEvent::newMessage, record.position, record.bytes);
}

Word fingerprintOf(const MetRecord& record) {
    return record.fingerprint != nullptr ? *record.fingerprint : fieldsFingerprint(record.bytes);
}

void foundAgain(Look& look, std::size_t copy) {
    look.seen.mark(copy);
    ++look.found;
    look.next = copy + 1;
}

// Each record is the known message of its number (its next copy) or a new one. In a block that
// holds what it held, a record at the place its message had is that message unchanged: what a
// fingerprint of its bytes would tell, without it.
void meetRecord(Look& look, const MetRecord& record, bool asBefore, const FollowReport& report) {
    const std::size_t copy = knownCopy(look, record.number);
    auto& byNumber = look.known.byNumber;
    const bool isKnown = copy < byNumber.size() && byNumber[copy].number == record.number;
    if (isKnown && asBefore && byNumber[copy].position == record.position) {
        foundAgain(look, copy);
        return;
    }
    const Word fields = fingerprintOf(record);
    if (!isKnown) {
        arrive(look, record, fields, report);
        return;
    }
    foundAgain(look, copy);
    KnownMessage& known = byNumber[copy];
    if (known.fields != fields && report.message) {
        report.message(FollowEvent::changed, record.position, record.bytes);
    }
    known = {record.number, placeOf(record.position), fields};
}

// In a block that holds what it held, the records from `i` on that are each the known message
// after the last one found again, at the place it had (every record of a file in the order of its
// numbers), are found again with no more than that: their number and place compared as one word.
// Returns the first record that is not; anything from there is met as meetRecord meets it.
std::size_t foundInPlace(Look& look, const BlockPart& part, const BlockRecords& records,
                         std::size_t i) {
    const KnownMessage* known = look.known.byNumber.data();
    const std::size_t size = look.known.byNumber.size();
    std::size_t next = look.next;
    for (; i < part.numbers.size() && next < size; ++i, ++next) {
        if (!part.followed.empty() && part.followed[i] == 0) break;
        const std::int32_t number = part.numbers[i];
        const std::int64_t place = records.begin - 1 + static_cast<std::int64_t>(i);
        if (known[next].number != number || known[next].position != place || look.seen[next]) {
            break;
        }
        if (next > 0 && known[next - 1].number == number && !look.seen[next - 1]) break;
        look.seen.mark(next);
    }
    look.found += next - look.next;
    look.next = next;
    return i;
}

// The new messages a worker made of a block at a first look, told in their order.
void takeArrived(Look& look, const BlockPart& part, const BlockRecords& records,
                 const FollowReport& report) {
    if (part.arrived.empty()) return;
    placeOf(records.end - 2);  // the last record's place, the highest
    for (const KnownMessage& message : part.arrived) look.arrived.push_back(message);
    if (!report.message) return;
    for (const KnownMessage& message : part.arrived) {
        report.message(FollowEvent::newMessage, message.position,
                       heldRecord(*records.block, message.position + std::int64_t{1}));
    }
}

// A whole block as before, its numbers in order and every record followed, whose first and last
// records are the known messages after the last one found again and as many after it, at the
// places they had: then the known messages between are the block's records, one by one, each the
// only copy of its number, and all are found again at once. (A number between the first and the
// last that the known messages held elsewhere too, or one not of this block, would put the last
// further on.)
bool wholeBlockInPlace(Look& look, const BlockRecords& records) {
    const auto count = static_cast<std::size_t>(records.end - records.begin);
    const std::size_t next = look.next;
    const auto& byNumber = look.known.byNumber;
    if (count == 0 || next + count > byNumber.size()) return false;
    const KnownMessage& first = byNumber[next];
    const KnownMessage& last = byNumber[next + count - 1];
    const std::int32_t firstNumber =
        int32At(heldRecord(*records.block, records.begin), recordPlace::number);
    const std::int32_t lastNumber =
        int32At(heldRecord(*records.block, records.end - 1), recordPlace::number);
    if (!isNextCopy(look, next, firstNumber) || first.position != records.begin - 1 ||
        last.number != lastNumber || last.position != records.end - 2 ||
        look.seen.anyIn(next, next + count)) {
        return false;
    }
    look.seen.markAll(next, next + count);
    look.found += count;
    look.next = next + count;
    return true;
}

// On the calling thread, in the file's order: the block's followed records met one by one.
void takeBlock(Look& look, BlockPart& part, const BlockRecords& records,
               const FollowReport& report) {
    const RecordBlock& block = *records.block;
    const bool asBefore = blockAsBefore(look, part, block);
    if (asBefore && part.inOrder && part.followed.empty() && wholeBlockInPlace(look, records)) {
        return;
    }
    if (part.firstLook) {
        takeArrived(look, part, records, report);
        return;
    }
    if (part.numbers.empty()) takeNumbers(part, records);
    for (std::size_t i = 0; i < part.numbers.size(); ++i) {
        if (asBefore) i = foundInPlace(look, part, records, i);
        if (i == part.numbers.size()) break;
        if (!part.followed.empty() && part.followed[i] == 0) continue;
        const std::int64_t k = records.begin + static_cast<std::int64_t>(i);
        const std::int32_t number = part.numbers[i];
        const Word* fingerprint = part.fingerprints.empty() ? nullptr : &part.fingerprints[i];
        const MetRecord record{k - 1, heldRecord(block, k), number, fingerprint};
        meetRecord(look, record, asBefore, report);
    }
}

// Every message not found again is told, in the order of the places it had, and forgotten. The
// messages found again move to the front in their order, the others behind them, in place: a
// directory cut to nothing needs no second table of what it held.
void dropUnseen(Look& look, const FollowReport& report) {
    auto& byNumber = look.known.byNumber;
    if (look.found == byNumber.size()) return;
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
    const auto before = [](const KnownMessage& a, const KnownMessage& b) {
        return numberThenPlaceBefore(a, b);
    };
    if (!std::is_sorted(arrived.begin(), arrived.end(), before)) {
        std::sort(arrived.begin(), arrived.end(), before);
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

// ---- A first look that tells nothing and follows every message, in shares.

// Each worker's share of the file: where its last block ended.
struct SharePart {
    std::int64_t end = 0;
};

// What the workers of a first look in shares write, each at the places of its own blocks: the
// known message of each record at the record's place in the table, and each block's hash.
struct ShareRules {
    KnownMessage* messages;  // room for every record of the shares, in the file's order
    Word* hashes;            // one a block of the shares; 0 where it is not whole
};

void learnBlock(SharePart& part, const BlockRecords& records, const ShareRules& rules) {
    const RecordBlock& block = *records.block;
    bool inOrder = true;
    std::int32_t last = std::numeric_limits<std::int32_t>::min();
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const RecordBytes bytes = heldRecord(block, k);
        const std::int32_t number = int32At(bytes, recordPlace::number);
        inOrder = inOrder && (k == records.begin || number > last);
        last = number;
        rules.messages[k - 2] = {number, static_cast<std::uint32_t>(k - 1),
                                 fieldsFingerprint(bytes)};
    }
    const std::int64_t offset = records.begin - 2;
    const auto index = static_cast<std::size_t>(offset / blockRecords);
    if (records.end - records.begin == blockRecords && offset % blockRecords == 0) {
        const Word hash =
            blockHash(block.bytes.data(), block.bytes.size()) & ~(inOrderBit | wholeBit);
        rules.hashes[index] = hash | (inOrder ? inOrderBit : 0) | wholeBit;
    }
    part.end = records.end;
}

// The workers read the records the file holds as the look starts, each a share of whole blocks,
// and make them known messages at their places: no block is handed on, and the calling thread
// waits only for their end. The hashes of the leading whole blocks are kept. Returns where the
// records met end.
std::int64_t learnInShares(Look& look, const MessageDirectory& directory, int workers) {
    const std::int64_t held = std::max<std::int64_t>(wholeRecords(directory) - 1, 0);
    placeOf(held);
    look.arrived.resize(static_cast<std::size_t>(held));
    std::vector<Word> hashes(static_cast<std::size_t>(held / blockRecords + 1), 0);
    const ShareRules rules{look.arrived.data(), hashes.data()};
    std::int64_t end = 2;
    passSharesInParts(
        directory, workers, PassRange{2, held + 2}, SharePart{},
        [&rules](SharePart& part, const BlockRecords& records) {
            learnBlock(part, records, rules);
        },
        [&end](const SharePart& part) { end = std::max(end, part.end); });
    look.arrived.resize(static_cast<std::size_t>(end - 2));
    auto& kept = look.known.blockHashes;
    for (std::size_t i = 0; i < hashes.size() && (hashes[i] & wholeBit) != 0; ++i) {
        kept.push_back(hashes[i] & ~wholeBit);
    }
    look.wholeBlocks = kept.size();
    return end;
}

// Only the first look takes workers: it fingerprints every record, and they cut its time to a
// third. A later look mostly hashes blocks as before, the kernel's copy of them most of its time,
// and with workers it took half as long but at a processor cost 1.8 times that of one thread:
// handing on a block costs the two threads more than meeting its messages does.
int lookWorkers(const KnownMessages& known, int workers) {
    return known.byNumber.empty() ? workers : 0;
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

int followWorkers(int processors) {
    return passWorkers(processors, mostWorkers);
}

void followDirectory(KnownMessages& known, MessageDirectory& directory, const RecordTest& includes,
                     int workers, const FollowReport& report) {
    Look look{known, SeenMessages(known.byNumber.size()), 0, {}};
    // The first look meets every message as new: room for them all at once.
    if (known.byNumber.empty()) {
        look.arrived.reserve(static_cast<std::size_t>(
            std::max<std::int64_t>(directoryLength(directory) / recordLength - 1, 0)));
    }
    const std::vector<Word> before = std::exchange(known.blockHashes, {});
    const WorkRules rules{before, includes, known.byNumber.empty()};
    // A first look that tells nothing of the messages it meets needs none handed on in order.
    PassRange range;
    if (rules.firstLook && !includes && !report.message && workers > 1) {
        range.first = learnInShares(look, directory, workers);
    }
    passBlocksInParts(
        directory, lookWorkers(known, workers), range, BlockPart{},
        [&rules](BlockPart& part, const BlockRecords& records) {
            workOnBlock(part, records, rules);
        },
        [&look, &report](BlockPart& part, const BlockRecords& records) {
            takeBlock(look, part, records, report);
            return true;
        });
    dropUnseen(look, report);
    mergeArrived(known, look.arrived);
    known.byNumber.shrink_to_fit();
}

}  // namespace vesk
