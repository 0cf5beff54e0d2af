#include "model/decimal_digits.hpp"

#include <array>
#include <charconv>
#include <cstring>

namespace vesk {

char* writeLongDecimal(char* out, std::int64_t value) {
    return std::to_chars(out, out + decimalRoom, value).ptr;
}

char* writeNewHundred(char* out, DecimalHundreds& kept, std::int64_t value) {
    // Below 100 there are no digits to keep; from 10^10 on they would not fit in a word.
    if (value < 100 || static_cast<std::uint64_t>(value) >= 100 * decimalWords::eightDigitsEnd) {
        return writeDecimal(out, value);
    }
    const std::uint64_t hundreds = static_cast<std::uint64_t>(value) / 100;
    std::array<char, decimalRoom> digits{};
    kept.length = static_cast<std::size_t>(
        writeDecimal(digits.data(), static_cast<std::int64_t>(hundreds)) - digits.data());
    std::memcpy(&kept.text, digits.data(), sizeof kept.text);
    kept.start = 100 * hundreds;
    return writeDecimal(out, kept, value);
}

}  // namespace vesk
