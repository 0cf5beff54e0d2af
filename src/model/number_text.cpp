#include "model/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vesk {

namespace {

constexpr std::size_t shownDigits = 7;
// A float's exact decimal value has at most 112 significant digits (the largest significands
// just above the subnormals); asking printf for more means it never rounds anything.
constexpr int exactFractionDigits = 119;
// The longest text that a picture spells out in full after its "%".
constexpr std::size_t longestWholeText = 19;

// digits read as d.ddd... times 10 to the power exponent: exponent belongs to the first digit.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// The exact decimal value of a positive finite float. The characters are picked out one by one
// rather than by position, so that the decimal point of whatever locale the terminal set up does
// not matter.
Decimal exactDecimal(float magnitude) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "%.*e", exactFractionDigits,
                  static_cast<double>(magnitude));
    const std::string_view printed{text.data()};
    const std::size_t e = printed.find_first_of("eE");
    Decimal decimal;
    for (const char c : printed.substr(0, e)) {
        if (c >= '0' && c <= '9') decimal.digits += c;
    }
    const std::string_view power = printed.substr(e + 1);
    const bool below = power.front() == '-';
    std::from_chars(power.data() + 1, power.data() + power.size(), decimal.exponent);
    if (below) decimal.exponent = -decimal.exponent;
    return decimal;
}

// Seven significant digits, decided by the eighth digit alone; trailing zeros go.
Decimal roundToShown(Decimal exact) {
    Decimal shown{exact.digits.substr(0, shownDigits), exact.exponent};
    if (exact.digits[shownDigits] >= '5') {
        auto digit = shown.digits.rbegin();
        while (digit != shown.digits.rend() && *digit == '9') *digit++ = '0';
        if (digit == shown.digits.rend()) {
            shown.digits.insert(shown.digits.begin(), '1');
            ++shown.exponent;
        } else {
            ++*digit;
        }
    }
    shown.digits.erase(shown.digits.find_last_not_of('0') + 1);
    return shown;
}

std::string fixedForm(const Decimal& shown) {
    const int n = static_cast<int>(shown.digits.size());
    const int whole = shown.exponent + 1;  // n + e: the digits before the point
    if (whole <= 0) {
        return std::string(".").append(static_cast<std::size_t>(-whole), '0').append(shown.digits);
    }
    if (whole >= n) return shown.digits + std::string(static_cast<std::size_t>(whole - n), '0');
    const auto split = static_cast<std::size_t>(whole);
    return shown.digits.substr(0, split) + "." + shown.digits.substr(split);
}

std::string exponentForm(const Decimal& shown) {
    std::string text = shown.digits.substr(0, 1);
    if (shown.digits.size() > 1) text.append(".").append(shown.digits, 1);
    text += shown.exponent < 0 ? "E-" : "E+";
    const std::string power = std::to_string(std::abs(shown.exponent));
    if (power.size() < 2) text += '0';
    return text + power;
}

std::string magnitudeText(float magnitude) {
    if (std::isnan(magnitude)) return "NAN";
    if (std::isinf(magnitude)) return "INF";
    if (magnitude == 0) return "0";
    const Decimal shown = roundToShown(exactDecimal(magnitude));
    const int n = static_cast<int>(shown.digits.size());
    const int e = shown.exponent - (n - 1);  // the power of ten of the last digit
    if (e >= -7 && n + e <= 7) return fixedForm(shown);
    return exponentForm(shown);
}

// The digits of a whole-number float, exactly.
std::string wholeDigits(float whole) {
    if (whole == 0) return "0";
    const Decimal exact = exactDecimal(whole);
    return exact.digits.substr(0, static_cast<std::size_t>(exact.exponent) + 1);
}

std::string grouped(const std::string& digits) {
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

bool isPicturePosition(char c) {
    return c == '#' || c == ',';
}

// Too wide for the whole text (or not a number at all): "%" and the standard form's exponent
// form, "-" kept and the leading blank of a positive value dropped, e.g. "%1E+15", "%-2.5E+20".
// Infinities and NaN come out as "%INF", "%-INF" and "%NAN".
std::string overflowText(float value) {
    const std::string text = numberText(value);
    return "%" + (text.front() == ' ' ? text.substr(1) : text);
}

bool isBlankSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) ++at;
    return at;
}

// The length of the decimal number at the start of text, sign excluded: digits, an optional point
// and fraction, and an optional exponent; 0 when there are no digits.
std::size_t numberLength(std::string_view text) {
    std::size_t end = skipDigits(text, 0);
    const bool wholeDigitsSeen = end > 0;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = skipDigits(text, end + 1);
        if (!wholeDigitsSeen && fractionEnd == end + 1) return 0;
        end = fractionEnd;
    } else if (!wholeDigitsSeen) {
        return 0;
    }
    if (end < text.size() && (text[end] == 'E' || text[end] == 'e')) {
        std::size_t power = end + 1;
        if (power < text.size() && (text[power] == '+' || text[power] == '-')) ++power;
        const std::size_t powerEnd = skipDigits(text, power);
        if (powerEnd > power) end = powerEnd;
    }
    return end;
}

}  // namespace

std::string numberText(float value) {
    const char sign = value < 0 ? '-' : ' ';
    return sign + magnitudeText(std::fabs(value));
}

float numberValue(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlankSpace(text[start])) ++start;
    text.remove_prefix(start);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const std::size_t length = numberLength(text);
    if (length == 0) return 0;
    float magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + length, magnitude, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero: the sign of the exponent tells which.
        const bool tooSmall = text.substr(0, length).find("-") != std::string_view::npos;
        magnitude = tooSmall ? 0.0f : std::numeric_limits<float>::infinity();
    }
    return negative ? -magnitude : magnitude;
}

std::string pictureText(float value, std::string_view picture) {
    if (!std::isfinite(value)) return overflowText(value);
    const auto width =
        static_cast<std::size_t>(std::count_if(picture.begin(), picture.end(), isPicturePosition));
    const bool grouping = picture.find(',') != std::string_view::npos;
    // Halves away from zero, on the float itself: every float of 2^23 or more is already whole.
    const std::string digits = wholeDigits(std::round(std::fabs(value)));
    const std::string text = (value < 0 ? "-" : "") + (grouping ? grouped(digits) : digits);
    if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
    if (text.size() <= longestWholeText) return "%" + text;
    return overflowText(value);
}

}  // namespace vesk

namespace vesk {

std::string groupedDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace vesk
