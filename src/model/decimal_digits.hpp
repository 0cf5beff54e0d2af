// Whole numbers in decimal, as the lists write millions of them: a message's place, its number and
// its size on every line, and the time of day of its date. The usual values have at most eight
// digits, and those are worked out all at once in one word, eight digits a byte each, with no
// division and no branch on how many digits there are; longer and negative values go the standard
// library's way.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vesk {

// The first digit goes in a word's lowest byte.
static_assert(std::endian::native == std::endian::little);

// "00" to "99", two characters a value.
inline constexpr std::array<char, 200> twoDigitTexts = [] {
    std::array<char, 200> texts{};
    for (int value = 0; value < 100; ++value) {
        texts[static_cast<std::size_t>(2 * value)] = static_cast<char>('0' + value / 10);
        texts[static_cast<std::size_t>(2 * value + 1)] = static_cast<char>('0' + value % 10);
    }
    return texts;
}();

// Writes `value` (0 to 99) as two digits at `out`.
inline void putTwoDigits(char* out, std::uint32_t value) {
    std::memcpy(out, twoDigitTexts.data() + std::size_t{2} * value, 2);
}
inline void putTwoDigits(char* out, int value) {
    putTwoDigits(out, static_cast<std::uint32_t>(value));
}

// The most a number takes ("-9223372036854775808"); the writer may store up to that many bytes
// behind `out`, whatever the value.
inline constexpr std::size_t decimalRoom = 20;

namespace decimalWords {

inline constexpr std::uint64_t eightDigitsEnd = 100'000'000;
inline constexpr std::uint64_t sixDigitsEnd = 1'000'000;

// "000" to "999", three digits in the lowest bytes and, in the fourth, how many of them are
// leading zeros (two for 0, whose last digit is kept). Four KB, used for the sizes of messages.
inline constexpr std::array<std::uint32_t, 1000> threeDigitTexts = [] {
    std::array<std::uint32_t, 1000> texts{};
    for (std::uint32_t value = 0; value < 1000; ++value) {
        const std::uint32_t zeros = value >= 100 ? 0 : value >= 10 ? 1 : 2;
        texts[value] = ('0' + value / 100) | ('0' + value / 10 % 10) << 8 |
                       ('0' + value % 10) << 16 | zeros << 24;
    }
    return texts;
}();

// The text of `value` (below 10^6), as its two halves of three digits from the table, the
// leading zeros those of the upper half, or of the lower where the upper is 0: one division and
// two loads, fewer operations than three pairs of digits (two divisions, three loads and a count
// of the zeros in the text), for the sizes of messages and the like.
inline char* writeSixDigits(char* out, std::uint32_t value) {
    const std::uint32_t high = value / 1000;
    const std::uint32_t highText = threeDigitTexts[high];
    const std::uint32_t lowText = threeDigitTexts[value - 1000 * high];
    const std::uint64_t text = (highText & 0xFF'FFFFU) | std::uint64_t{lowText} << 24;
    const std::uint32_t zeros = high != 0 ? highText >> 24 : 3 + (lowText >> 24);
    const std::uint64_t digits = text >> (8 * zeros);
    std::memcpy(out, &digits, sizeof digits);
    return out + (6 - zeros);
}

// The eight digits of `value` (below 10^8), leading zeros included, one a byte, the first digit
// in the word's lowest byte, each as its value 0 to 9. The word is split in halves of four digits,
// each half in quarters of two, and each quarter in its two digits; multiplications by 10486 / 2^20
// and by 103 / 2^10 divide by 100 and by 10 exactly in that range.
inline std::uint64_t eightDigits(std::uint32_t value) {
    const std::uint64_t halves = value / 10000 | std::uint64_t{value % 10000} << 32;
    const std::uint64_t highQuarters = (halves * 10486) >> 20 & 0x0000'007F'0000'007FULL;
    const std::uint64_t quarters = (halves - 100 * highQuarters) << 16 | highQuarters;
    const std::uint64_t tens = (quarters * 103) >> 10 & 0x000F'000F'000F'000FULL;
    return tens | (quarters - 10 * tens) << 8;
}

}  // namespace decimalWords

// The standard library's way, out of line, so that the usual values' way is small enough to be
// written in place.
char* writeLongDecimal(char* out, std::int64_t value);

// Writes `value` at `out` and returns the end of its digits.
inline char* writeDecimal(char* out, std::int64_t value) {
    using namespace decimalWords;
    const auto whole = static_cast<std::uint64_t>(value);
    if (whole < sixDigitsEnd) [[likely]] {
        return writeSixDigits(out, static_cast<std::uint32_t>(whole));
    }
    if (whole >= eightDigitsEnd) return writeLongDecimal(out, value);
    const std::uint64_t digits = eightDigits(static_cast<std::uint32_t>(value));
    // The leading zeros are the word's lowest bytes that are 0; a last digit is always kept.
    const auto zeros = static_cast<unsigned>(std::countr_zero(digits | std::uint64_t{1} << 56) / 8);
    const std::uint64_t text = (digits | 0x3030'3030'3030'3030ULL) >> (8 * zeros);
    std::memcpy(out, &text, sizeof text);
    return out + (8 - zeros);
}

// A number that mostly changes in its last two digits from one line to the next, as a list's
// places and message numbers do: the digits before the last two are kept with the hundred they
// stand for, and while a value lies within that hundred they are copied as they are and its last
// two digits come from the table, with no division. The first hundred kept is that of 100 to 199,
// whose text is "1", so that a value is never taken for one of a hundred not yet worked out.
struct DecimalHundreds {
    std::uint64_t start = 100;  // the first value of the hundred kept
    std::uint64_t text = '1';   // its digits before the last two, as writeDecimal stores them
    std::size_t length = 1;
};

// Writes `value` at `out` as writeDecimal does, keeps its hundred, and returns the end of its
// digits: out of line, as it is needed once in a hundred values or so.
char* writeNewHundred(char* out, DecimalHundreds& kept, std::int64_t value);

// Writes `value` at `out` as writeDecimal does, and returns the end of its digits.
[[gnu::always_inline]] inline char* writeDecimal(char* out, DecimalHundreds& kept,
                                                 std::int64_t value) {
    const std::uint64_t past = static_cast<std::uint64_t>(value) - kept.start;
    if (past >= 100) [[unlikely]]
        return writeNewHundred(out, kept, value);
    // Read before the stores, which may alias them.
    const std::uint64_t text = kept.text;
    const std::size_t length = kept.length;
    std::memcpy(out, &text, sizeof text);
    putTwoDigits(out + length, static_cast<std::uint32_t>(past));
    return out + length + 2;
}

}  // namespace vesk
