#include "analysis/message_search.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/letter_case.hpp"
#include "model/code_words.hpp"

namespace vesk {

namespace {

// Where a text may start: the bytes equal to its first character in either case. For an ASCII
// letter the two cases differ only in the bit 0x20, and no other byte becomes the small letter when
// that bit is set, so one comparison finds both.
struct FirstCharacter {
    std::uint8_t caseBit = 0;
    std::uint8_t code = 0;
};

FirstCharacter firstCharacter(char folded) {
    const bool letter = otherAsciiCase(folded) != folded;
    return {static_cast<std::uint8_t>(letter ? 0x20 : 0), static_cast<std::uint8_t>(folded)};
}

// The text, its first character at `at`, lies whole in the field's width and equals its bytes
// with ASCII letters folded. Every code is compared, the first too: a borrow may mark a byte after
// one marked rightly.
bool matchesAt(const char* field, std::size_t width, std::size_t at, const std::string& folded) {
    if (at + folded.size() > width) return false;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (foldAscii(field[at + i]) != folded[i]) return false;
    }
    return true;
}

#if defined(__SSE2__)

// The searchable texts lie side by side in the record: @ BBS, From, To, BID and Title fill bytes
// 21 to 169 in this order, so one scan of those bytes looks through all of them.
constexpr FieldPlace searchedPlaces[]{recordPlace::atBbs, recordPlace::sender,
                                      recordPlace::recipient, recordPlace::bid, recordPlace::title};
constexpr std::size_t spanStart = recordPlace::atBbs.offset;
constexpr std::size_t spanEnd = recordPlace::title.offset + recordPlace::title.width;
constexpr std::size_t spanChunks = (spanEnd - spanStart + 15) / 16;
// The chunks are read from the span's start and from the code after it.
static_assert(spanStart + spanChunks * 16 + 1 <= recordLength);

constexpr bool searchedSideBySide() {
    std::size_t next = spanStart;
    for (const FieldPlace& place : searchedPlaces) {
        if (place.offset != next) return false;
        next += place.width;
    }
    return next == spanEnd;
}
static_assert(searchedSideBySide());

// The last chunk reaches past the span: a start there is in no field's width, taken as the title's
// it is refused by matchesAt.
const FieldPlace& placeHolding(std::size_t offset) {
    for (const FieldPlace& place : searchedPlaces) {
        if (offset < place.offset + place.width) return place;
    }
    return searchedPlaces[std::size(searchedPlaces) - 1];
}

// The text, its first character at `at` of the record, lies whole in one field's text: within the
// field, starting at or before its first NUL.
bool matchesInField(RecordBytes bytes, std::size_t at, const std::string& folded) {
    const FieldPlace& place = placeHolding(at);
    const char* const field = bytes.data() + place.offset;
    const std::size_t start = at - place.offset;
    return std::memchr(field, '\0', start) == nullptr &&
           matchesAt(field, place.width, start, folded);
}

// One character of the text as sixteen codes compare with it.
struct Probe {
    __m128i caseBits;
    __m128i code;
};

Probe probeFor(FirstCharacter character) {
    return {_mm_set1_epi8(static_cast<char>(character.caseBit)),
            _mm_set1_epi8(static_cast<char>(character.code))};
}

__m128i codesEqual(const char* codes, const Probe& probe) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    return _mm_cmpeq_epi8(_mm_or_si128(chunk, probe.caseBits), probe.code);
}

// Sixteen codes at a time, the whole span at once: only where a code is the text's first character
// and the code after it its second does a text start that is compared further, with its field's
// rules. A pair of characters rarely stands anywhere but where the text is, however much older
// text lies after each field's NUL, so a search through a directory that lacks the text compares
// almost nothing, and no branch depends on the length of a field's text.
class PreparedText {
  public:
    explicit PreparedText(const std::string& folded)
        : folded_(folded),
          first_(probeFor(firstCharacter(folded[0]))),
          second_(probeFor(firstCharacter(folded.size() > 1 ? folded[1] : '\0'))),
          anySecond_(_mm_set1_epi8(folded.size() > 1 ? 0 : -1)) {}

    bool contains(RecordBytes bytes) const {
        std::array<unsigned, spanChunks> marks{};
        unsigned any = 0;
        for (std::size_t chunk = 0; chunk < spanChunks; ++chunk) {
            marks[chunk] = startsIn(bytes.data() + spanStart + 16 * chunk);
            any |= marks[chunk];
        }
        return any != 0 && matchesFrom(bytes, marks);
    }

  private:
    unsigned startsIn(const char* codes) const {
        const __m128i second = _mm_or_si128(codesEqual(codes + 1, second_), anySecond_);
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(codesEqual(codes, first_), second)));
    }

    bool matchesFrom(RecordBytes bytes, const std::array<unsigned, spanChunks>& marks) const {
        for (std::size_t chunk = 0; chunk < spanChunks; ++chunk) {
            for (unsigned left = marks[chunk]; left != 0; left &= left - 1) {
                const std::size_t at =
                    spanStart + 16 * chunk + static_cast<std::size_t>(std::countr_zero(left));
                if (matchesInField(bytes, at, folded_)) return true;
            }
        }
        return false;
    }

    const std::string& folded_;
    Probe first_;
    Probe second_;
    __m128i anySecond_;
};

#else

// Where no processor compares sixteen codes at once: a field is looked at a word of eight codes at
// a time as the list writer reads it, a mark in each code's high bit (the first mark exact, a
// borrow may add false ones after it, verified away), up to the word with its first NUL.
using Marks = codeWords::Word;
constexpr std::size_t chunkCodes = codeWords::wordCodes;

struct ChunkMarks {
    Marks first;
    Marks nul;
};

ChunkMarks chunkMarks(const char* codes, FirstCharacter first) {
    Marks word = 0;
    std::memcpy(&word, codes, sizeof word);
    return {codeWords::equalTo(word | codeWords::everyByte(first.caseBit), first.code),
            codeWords::equalTo(word, 0)};
}

constexpr Marks marksBelow(std::size_t codes) {
    return codeWords::highBits & ~codeWords::marksFrom(codes);
}

std::size_t firstMarked(Marks marks) {
    return codeWords::plainCodes(marks);
}

// Where a text may start in a chunk with `within` its codes inside the field: up to the field's
// first NUL, the NUL included (a text may start with one). `nul` marks the field's NULs.
Marks startsAllowed(Marks nul, Marks within) {
    return nul == 0 ? within : within & marksBelow(firstMarked(nul) + 1);
}

// A field's text ends at its first NUL: the bytes after it are often an older text the server
// left there, whose letters would otherwise be so many false starts. Every field lies far enough
// from the record's end that its last chunk is readable whole.
template <FieldPlace place>
bool fieldContains(RecordBytes bytes, FirstCharacter first, const std::string& folded) {
    static_assert(place.offset + (place.width + chunkCodes - 1) / chunkCodes * chunkCodes <=
                  recordLength);
    const char* const field = bytes.data() + place.offset;
    for (std::size_t at = 0; at < place.width; at += chunkCodes) {
        const ChunkMarks marks = chunkMarks(field + at, first);
        const Marks within = marksBelow(place.width - at);
        const Marks nul = marks.nul & within;
        Marks starts = marks.first & startsAllowed(nul, within);
        while (starts != 0) {
            const std::size_t code = firstMarked(starts);
            if (matchesAt(field, place.width, at + code, folded)) return true;
            starts &= ~(marksBelow(code + 1) & ~marksBelow(code));
        }
        if (nul != 0) return false;
    }
    return false;
}

class PreparedText {
  public:
    explicit PreparedText(const std::string& folded)
        : folded_(folded), first_(firstCharacter(folded[0])) {}

    bool contains(RecordBytes bytes) const {
        return fieldContains<recordPlace::atBbs>(bytes, first_, folded_) ||
               fieldContains<recordPlace::sender>(bytes, first_, folded_) ||
               fieldContains<recordPlace::recipient>(bytes, first_, folded_) ||
               fieldContains<recordPlace::bid>(bytes, first_, folded_) ||
               fieldContains<recordPlace::title>(bytes, first_, folded_);
    }

  private:
    const std::string& folded_;
    FirstCharacter first_;
};

#endif

}  // namespace

SearchText searchText(std::string_view typed) {
    SearchText text;
    text.folded.reserve(typed.size());
    for (char code : typed) text.folded += foldAscii(code);
    return text;
}

// From, To, @ BBS, BID and Title.
bool containsText(RecordBytes bytes, const SearchText& text) {
    if (text.folded.empty()) return true;
    return PreparedText(text.folded).contains(bytes);
}

SearchResult searchForText(MessageDirectory& directory, std::int64_t current,
                           std::int64_t lastRecord, SearchDirection direction,
                           const SearchText& text) {
    if (text.folded.empty()) {
        return searchMessages(directory, current, lastRecord, direction,
                              [](RecordBytes) { return true; });
    }
    const PreparedText prepared(text.folded);
    return searchMessages(directory, current, lastRecord, direction,
                          [&prepared](RecordBytes bytes) { return prepared.contains(bytes); });
}

bool hasMessageNumber(RecordBytes bytes, std::int64_t number) {
    return int32At(bytes, recordPlace::number) == number;
}

namespace search_detail {

std::int64_t searchableEnd(const MessageDirectory& directory, std::int64_t lastRecord) {
    return std::min(lastRecord, directoryLength(directory) / recordLength);
}

}  // namespace search_detail

}  // namespace vesk
