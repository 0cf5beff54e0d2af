#include "directory/field_text.hpp"

#include <algorithm>
#include <cassert>

namespace vesk {

namespace {

// No field is wider than the 81 characters of a title, so extraction never goes further.
constexpr int positionLimit = 82;

}  // namespace

FieldText extractField(int position, std::string_view source) {
    assert(position >= 0);
    const int start = position;
    const auto length = static_cast<int>(std::min<std::size_t>(source.size(), positionLimit));
    for (;;) {
        position += 1;
        if (position >= positionLimit || position > length) break;
        if (source[static_cast<std::size_t>(position - 1)] == '\0') break;
    }
    const auto from = std::min(static_cast<std::size_t>(start), source.size());
    const auto taken = static_cast<std::size_t>(std::max(position - 1 - start, 0));
    return {source.substr(from, taken), position};
}

}  // namespace vesk
