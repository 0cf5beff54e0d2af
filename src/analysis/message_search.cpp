#include "analysis/message_search.hpp"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/letter_case.hpp"
#include "analysis/script_text.hpp"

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

// A field is looked at a chunk of codes at a time: which codes of the chunk are the first
// character, and which are NUL, each code marked in `Marks`.
#if defined(__SSE2__)

// Sixteen codes at a time, a bit a code, every mark exact.
using Marks = unsigned;
constexpr std::size_t chunkCodes = 16;

struct ChunkMarks {
    Marks first;
    Marks nul;
};

ChunkMarks chunkMarks(const char* codes, FirstCharacter first) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes));
    const __m128i folded = _mm_or_si128(chunk, _mm_set1_epi8(static_cast<char>(first.caseBit)));
    const __m128i isFirst = _mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(first.code)));
    const __m128i isNul = _mm_cmpeq_epi8(chunk, _mm_setzero_si128());
    return {static_cast<Marks>(_mm_movemask_epi8(isFirst)),
            static_cast<Marks>(_mm_movemask_epi8(isNul))};
}

// The codes before the `codes`th.
constexpr Marks marksBelow(std::size_t codes) {
    return codes >= chunkCodes ? 0xffffU : (1U << codes) - 1;
}

std::size_t firstMarked(Marks marks) {
    return static_cast<std::size_t>(std::countr_zero(marks));
}

#else

// Eight codes at a time as the list writer reads them, a mark in each code's high bit: the first
// mark is exact, a borrow may add false ones after it (verified away).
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

#endif

// Where a text may start in a chunk with `within` its codes inside the field: up to the field's
// first NUL, the NUL included (a text may start with one). `nul` marks the field's NULs.
Marks startsAllowed(Marks nul, Marks within) {
    return nul == 0 ? within : within & marksBelow(firstMarked(nul) + 1);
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
    const FirstCharacter first = firstCharacter(text.folded[0]);
    const std::string& folded = text.folded;
    return fieldContains<recordPlace::atBbs>(bytes, first, folded) ||
           fieldContains<recordPlace::sender>(bytes, first, folded) ||
           fieldContains<recordPlace::recipient>(bytes, first, folded) ||
           fieldContains<recordPlace::bid>(bytes, first, folded) ||
           fieldContains<recordPlace::title>(bytes, first, folded);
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
