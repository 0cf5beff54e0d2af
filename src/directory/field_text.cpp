#include "directory/field_text.hpp"

#include <algorithm>
#include <cassert>

namespace vesk {

namespace {

// No field is wider than the 81 characters of a title, so extraction never goes further.
constexpr int positionLimit = 82;

}  // namespace

// The characters from after `position` up to the first NUL, the end of the source or position 81,
// whichever comes first; the position returned is the one after the last character taken.
FieldText extractField(int position, std::string_view source) {
    assert(position >= 0);
    const auto start = static_cast<std::size_t>(position);
    const std::size_t end = std::min<std::size_t>(source.size(), positionLimit - 1);
    if (start >= end) return {source.substr(std::min(start, source.size()), 0), position + 1};
    const std::string_view rest = source.substr(start, end - start);
    const std::string_view text = rest.substr(0, rest.find('\0'));
    return {text, position + static_cast<int>(text.size()) + 1};
}

}  // namespace vesk
