// The codes of a fixed-width field eight at a time, as one number a word: which of them are
// printable ASCII, which equal a code, where the field ends inside a word. The lists' writers and
// the counts take most fields a word at a time this way, rather than a code at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vesk::codeWords {

// Eight codes at a time: a word of them as one number, each code one byte of it.
using Word = std::uint64_t;
inline constexpr std::size_t wordCodes = sizeof(Word);
inline constexpr bool littleEndian = std::endian::native == std::endian::little;

constexpr Word everyByte(std::uint8_t value) {
    return Word{0x0101010101010101ULL} * value;
}
inline constexpr Word highBits = everyByte(0x80);

// Each marks the high bit of the first byte of the word that is not printable ASCII (below the
// space, NUL included, or above the tilde), or that equals `code`, and maybe of bytes after that
// one, never of a byte before it: a borrow or a carry only moves up from a byte marked itself.
inline Word notPrintable(Word word) {
    const Word fromSpace = word - everyByte(' ');
    return (fromSpace | (fromSpace + everyByte(0x80 - ('~' - ' ' + 1)))) & highBits;
}

inline Word equalTo(Word word, std::uint8_t code) {
    const Word difference = word ^ everyByte(code);
    return (difference - everyByte(1)) & ~difference & highBits;
}

// The bytes from the `codes`th on, marked: what lies beyond a field that ends inside the word.
constexpr Word marksFrom(std::size_t codes) {
    if (codes >= wordCodes) return 0;
    const auto bits = static_cast<unsigned>(codes * 8);
    return littleEndian ? highBits << bits : highBits >> bits;
}

// How many codes of the word come before the first one marked (`marked` is not 0).
inline std::size_t plainCodes(Word marked) {
    const int bits = littleEndian ? std::countr_zero(marked) : std::countl_zero(marked);
    return static_cast<std::size_t>(bits) / 8;
}

}  // namespace vesk::codeWords
