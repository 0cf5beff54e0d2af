#include "model/decimal_digits.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

std::string standardText(std::int64_t value) {
    std::array<char, decimalRoom> text{};
    return {text.data(), std::to_chars(text.data(), text.data() + text.size(), value).ptr};
}

std::string written(std::int64_t value) {
    std::array<char, decimalRoom> text{};
    return {text.data(), writeDecimal(text.data(), value)};
}

// Every power of ten and its neighbours, where a digit is gained or lost, the limits of the word's
// eight digits and of the type, the values between 0 and 99,999 one by one, and the thousands
// below 10^6.
std::vector<std::int64_t> edgeValues() {
    std::vector<std::int64_t> values{std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(),
                                     99'999'999,
                                     100'000'000,
                                     -1};
    std::int64_t power = 1;
    for (int digits = 1; digits <= 19; ++digits) {
        for (const std::int64_t near : {power - 1, power, power + 1, -power})
            values.push_back(near);
        if (digits < 19) power *= 10;
    }
    for (std::int64_t value = 0; value < 100'000; ++value) values.push_back(value);
    // Below 10^6, each thousand with lower halves of one, two and three digits and their zeros.
    for (std::int64_t thousands = 0; thousands < 1000; ++thousands) {
        for (const std::int64_t low : {0, 1, 9, 10, 99, 100, 999})
            values.push_back(1000 * thousands + low);
    }
    return values;
}

TEST(DecimalDigits, WritesWhatTheStandardLibraryWrites) {
    for (const std::int64_t value : edgeValues()) ASSERT_EQ(written(value), standardText(value));
    // Values of every length, eight digits and fewer most of all, as the lists meet them.
    std::mt19937_64 random(29);
    for (int i = 0; i < 200'000; ++i) {
        const auto value = static_cast<std::int64_t>(random() >> (1 + random() % 63));
        ASSERT_EQ(written(value), standardText(value)) << value;
        ASSERT_EQ(written(-value), standardText(-value)) << -value;
    }
}

// One kept text through runs that count up across hundreds and powers of ten, jumps back and
// forth, values below 100 and from 10^10 on in between, as the places and numbers of a list.
TEST(DecimalDigits, KeptLeadingDigitsWriteWhatTheStandardLibraryWrites) {
    std::vector<std::int64_t> values;
    for (const std::int64_t start : {0LL, 9'990LL, 99'999'990LL, 9'999'999'990LL}) {
        for (std::int64_t value = start; value < start + 220; ++value) values.push_back(value);
    }
    std::mt19937_64 random(31);
    for (int i = 0; i < 20'000; ++i) {
        values.push_back(static_cast<std::int64_t>(random() >> (1 + random() % 63)));
        values.push_back(-values.back());
        values.push_back(values[static_cast<std::size_t>(i)]);
    }
    DecimalHundreds kept;
    for (const std::int64_t value : values) {
        std::array<char, decimalRoom> text{};
        const std::string written{text.data(), writeDecimal(text.data(), kept, value)};
        ASSERT_EQ(written, standardText(value)) << value;
    }
}

TEST(DecimalDigits, TwoDigitsOfEveryValueBelowAHundred) {
    for (int value = 0; value < 100; ++value) {
        std::array<char, 2> text{};
        putTwoDigits(text.data(), value);
        const std::string expected = (value < 10 ? "0" : "") + std::to_string(value);
        EXPECT_EQ(std::string(text.data(), text.size()), expected);
    }
}

}  // namespace
}  // namespace vesk
