// The survey's list of "To" texts. A text has at most six characters, so an entry is stored in
// seven bytes rather than as a string of its own: a directory of a million messages needs a list
// of a million entries.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr std::size_t toTextWidth = 6;

struct ToEntry {
    unsigned char length = 0;
    std::array<char, toTextWidth> text{};

    std::string_view view() const { return {text.data(), length}; }
    // Keeps the first six characters of a longer text.
    void assign(std::string_view value);
};

using ToList = std::vector<ToEntry>;

inline void ToEntry::assign(std::string_view value) {
    length = static_cast<unsigned char>(value.size() < toTextWidth ? value.size() : toTextWidth);
    for (std::size_t i = 0; i < length; ++i) text[i] = value[i];
}

}  // namespace vesk
