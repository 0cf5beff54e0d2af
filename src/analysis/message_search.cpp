#include "analysis/message_search.hpp"

#include <cstring>

#include "analysis/letter_case.hpp"
#include "analysis/script_text.hpp"

namespace vesk {

namespace {

using codeWords::equalTo;
using codeWords::everyByte;
using codeWords::highBits;
using codeWords::marksFrom;
using codeWords::plainCodes;
using codeWords::Word;
using codeWords::wordCodes;

// Where a text may start: the bytes equal to its first character in either case. For an ASCII
// letter the two cases differ only in the bit 0x20, and no other byte becomes the small letter when
// that bit is set, so one comparison finds both.
struct FirstCharacter {
    Word caseBits = 0;
    std::uint8_t code = 0;
};

FirstCharacter firstCharacter(char folded) {
    const bool letter = otherAsciiCase(folded) != folded;
    return {letter ? everyByte(0x20) : 0, static_cast<std::uint8_t>(folded)};
}

// The one byte of the word marked at `codes`.
constexpr Word markAt(std::size_t codes) {
    return marksFrom(codes) & ~marksFrom(codes + 1);
}

// The bytes of the word within the field's `left` codes.
Word inField(std::size_t left) {
    return highBits & ~marksFrom(left);
}

// Where a text may start among them: up to the field's first NUL, the NUL included (a text may
// start with one). `nul` marks the field's NULs in the word.
Word startsAllowed(Word nul, Word within) {
    return nul == 0 ? within : within & ~marksFrom(plainCodes(nul) + 1);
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

// A field's text is read a word of eight codes at a time, as the list writer reads it, and ends at
// its first NUL: the bytes after it are often an older text the server left there, whose letters
// would otherwise be so many false starts.
template <FieldPlace place>
bool fieldContains(RecordBytes bytes, FirstCharacter first, const std::string& folded) {
    const char* const field = bytes.data() + place.offset;
    for (std::size_t at = 0; at < place.width; at += wordCodes) {
        Word word = 0;
        std::memcpy(&word, field + at, sizeof word);
        const Word within = inField(place.width - at);
        const Word nul = equalTo(word, 0) & within;
        Word starts = equalTo(word | first.caseBits, first.code) & startsAllowed(nul, within);
        while (starts != 0) {
            const std::size_t code = plainCodes(starts);
            if (matchesAt(field, place.width, at + code, folded)) return true;
            starts &= ~markAt(code);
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

// From, To, @ BBS, BID and Title; no field ends within a word of the record's end, so the last
// word of each is readable whole.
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
