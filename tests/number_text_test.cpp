// The standard number form, the reading of a number and the "###,###,###,###" picture.
#include "model/number_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace vesk {
namespace {

constexpr std::string_view totalsPicture = "###,###,###,###";
constexpr float infinity = std::numeric_limits<float>::infinity();

std::string blanks(std::size_t count) {
    return std::string(count, ' ');
}

TEST(NumberText, StandardForm) {
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {5.0f, " 5"},
        {-3.0f, "-3"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {42.0f, " 42"},
        {1234567.0f, " 1234567"},
        {1000000.0f, " 1000000"},
        {-9999999.0f, "-9999999"},
        {12345678.0f, " 1.234568E+07"},
        {10000000.0f, " 1E+07"},
        {0.0000001f, " .0000001"},
        {0.00000001f, " 1E-08"},
        {0.01234567f, " 1.234567E-02"},
        {1.0f / 3.0f, " .3333333"},
        {2.0f / 3.0f, " .6666667"},
        {123.25f, " 123.25"},
        {0.1f, " .1"},
        // Rounding carries into a new leading digit: each of these is held just below a power
        // of ten (1E+13 as 9999999827968, .01 as .0099999997...).
        {9999999.5f, " 1E+07"},
        {1e13f, " 1E+13"},
        {0.01f, " .01"},
        {0.000001f, " .000001"},
        {-1e-5f, "-.00001"},
        // The eighth digit decides alone: an exact half goes up whatever the seventh digit is.
        {1234566.5f, " 1234567"},
        {10000005.0f, " 1.000001E+07"},
        {12345685.0f, " 1.234569E+07"},
        // The eighth digit is 4 and the ninth 9: rounding the eighth first would wrongly go up.
        {4.9979105f, " 4.99791"},
        {0.19919765f, " .1991976"},
        {16777216.0f, " 1.677722E+07"},
        {123456789.0f, " 1.234568E+08"},
        {std::numeric_limits<float>::max(), " 3.402823E+38"},
        {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
        {-std::numeric_limits<float>::min(), "-1.175494E-38"},
        {infinity, " INF"},
        {-infinity, "-INF"},
        {std::numeric_limits<float>::quiet_NaN(), " NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), c.text);
    }
}

// Away from exact halves at the eighth digit, seven correctly rounded digits are what printf gives
// too, so the two can be compared on many floats of every size.
TEST(NumberText, AgreesWithCorrectRoundingOnRandomFloats) {
    std::mt19937 generator(20240611);
    int compared = 0;
    while (compared < 20000) {
        const std::uint32_t bits = generator() & 0x7FFFFFFFu;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value) || value == 0) continue;
        char exact[160];
        std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(value));
        const auto tail = static_cast<std::size_t>(std::strchr(exact, 'e') - (exact + 9));
        if (exact[8] == '5' && std::strspn(exact + 9, "0") == tail) continue;
        char rounded[32];
        std::snprintf(rounded, sizeof rounded, "%.6e", static_cast<double>(value));
        SCOPED_TRACE(exact);
        EXPECT_EQ(numberValue(numberText(value)), std::strtof(rounded, nullptr));
        ++compared;
    }
}

TEST(NumberValue, ReadsTheNumberAfterBlankSpace) {
    const struct {
        std::string text;
        float value;
    } cases[] = {
        {" 7", 7.0f},
        {"12", 12.0f},
        {" 9", 9.0f},
        {"10", 10.0f},
        {" 0", 0.0f},
        {"59", 59.0f},
        {"\t\n 42", 42.0f},
        {"-3", -3.0f},
        {"+8", 8.0f},
        {" .5", 0.5f},
        {"-.25", -0.25f},
        {"12.75abc", 12.75f},
        {" 1.234568E+07", 12345680.0f},
        {" 1E-08", 0.00000001f},
        {"2e3", 2000.0f},
        {"7E", 7.0f},
        {"7E+", 7.0f},
        {"1 2", 1.0f},
        {"1E+99", infinity},
        {"-1E+99", -infinity},
        {"1E-99", 0.0f},
        {"", 0.0f},
        {"   ", 0.0f},
        {"abc", 0.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {"-.E5", 0.0f},
        {"\r5", 0.0f},
        {"inf", 0.0f},
        {"0x1A", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(numberValue(c.text), c.value);
    }
}

TEST(NumberValue, ReadsBackEveryStandardForm) {
    for (const float value : {0.0f, 7.0f, -59.0f, 0.5f, 1234567.0f, 0.0000001f, 1e-20f, 3e38f}) {
        const std::string text = numberText(value);
        SCOPED_TRACE(text);
        EXPECT_EQ(numberText(numberValue(text)), text);
    }
}

TEST(PictureText, TotalsPicture) {
    const struct {
        float value;
        std::string text;
    } cases[] = {
        {0.0f, blanks(14) + "0"},
        {5.0f, blanks(14) + "5"},
        {1234567.0f, blanks(6) + "1,234,567"},
        {-1234.0f, blanks(9) + "-1,234"},
        {16777216.0f, blanks(5) + "16,777,216"},
        {123456789.0f, blanks(4) + "123,456,792"},
        {999999995904.0f, "999,999,995,904"},
        {-99999997952.0f, "-99,999,997,952"},
        {123.0f, blanks(12) + "123"},
        {1000.0f, blanks(10) + "1,000"},
        {-100.0f, blanks(11) + "-100"},
        // Halves away from zero, on the float's exact value.
        {2.5f, blanks(14) + "3"},
        {3.5f, blanks(14) + "4"},
        {-2.5f, blanks(13) + "-3"},
        {0.4f, blanks(14) + "0"},
        {-0.4f, blanks(13) + "-0"},
        {0.5f, blanks(14) + "1"},
        {0.49999997f, blanks(14) + "0"},
        {8388607.5f, blanks(6) + "8,388,608"},
        // 16 to 19 positions: the whole text after "%".
        {1e13f, "%9,999,999,827,968"},
        {-999999995904.0f, "%-999,999,995,904"},
        {1e14f, "%100,000,000,376,832"},
        {1e15f, "%999,999,986,991,104"},
        // 20 positions or more: "%" and the exponent form.
        {-1e14f, "%-1E+14"},
        {1e16f, "%1E+16"},
        {std::numeric_limits<float>::max(), "%3.402823E+38"},
        {-3e38f, "%-3E+38"},
        {infinity, "%INF"},
        {-infinity, "%-INF"},
        {std::numeric_limits<float>::quiet_NaN(), "%NAN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pictureText(c.value, totalsPicture), c.text);
    }
}

// Whatever the value, the picture gives 15 characters or a "%" overflow, and a right-aligned
// text reads back as the float's value rounded half away from zero.
TEST(PictureText, RightAlignedTextReadsBackAsTheRoundedValue) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> magnitudes(-15.0f, 15.0f);
    for (int i = 0; i < 2000; ++i) {
        const float value =
            std::copysign(std::pow(10.0f, magnitudes(generator)), i % 2 ? -1.0f : 1.0f);
        const std::string text = pictureText(value, totalsPicture);
        SCOPED_TRACE(text);
        if (text.front() == '%') {
            EXPECT_GE(std::fabs(value), 1e11f);
            continue;
        }
        ASSERT_EQ(text.size(), totalsPicture.size());
        std::string digits;
        for (const char c : text) {
            if (c != ',' && c != ' ') digits += c;
        }
        EXPECT_EQ(std::strtod(digits.c_str(), nullptr), std::round(static_cast<double>(value)));
    }
}

TEST(PictureText, PictureWithoutCommasDoesNotGroup) {
    EXPECT_EQ(pictureText(1234567.0f, "#########"), "  1234567");
    EXPECT_EQ(pictureText(-42.0f, "#####"), "  -42");
    EXPECT_EQ(pictureText(123456.0f, "###"), "%123456");
}

}  // namespace
}  // namespace vesk
