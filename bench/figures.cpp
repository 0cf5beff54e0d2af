/*
 * Reduces repeated timings to one figure and builds or trims the texts that the benchmark shows or
 * compares with the screen.
 */
#include "figures.hpp"

#include <algorithm>

#include "model/number_text.hpp"

namespace vesk::bench {

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    // nth_element leaves nothing greater before the middle, so the largest there is the other
    // middle value: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    const double below = *std::max_element(values.begin(), middle);
    return (below + *middle) / 2;
}

std::string panelHeading(std::int64_t record) {
    return "Messaggio     " + numberText(static_cast<float>(record - 1));
}

std::string countText(std::int64_t value) {
    const auto magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    std::string text{value < 0 ? "-" : ""};
    text += groupedDigits(magnitude);
    return text;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    const auto last = text.find_last_not_of(' ');
    // All blanks or empty gives an empty view; otherwise the result shares the argument's storage.
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

}  // namespace vesk::bench
