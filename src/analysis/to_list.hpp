// The survey's list of the different "To" texts, as F2 keeps them for its pages. A collected text
// has at most six characters, so an entry holds it in seven bytes rather than as a string of its
// own. A longer text, which only sort can return, is kept beside the entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr std::size_t toTextWidth = 6;

struct ToEntry {
    // At most toTextWidth; longText when the text is one of the list's longTexts, whose place
    // `text` then holds.
    unsigned char length = 0;
    std::array<char, toTextWidth> text{};
};

inline constexpr unsigned char longText = 0xFF;

struct ToList {
    std::vector<ToEntry> entries;
    std::vector<std::string> longTexts;
};

inline std::size_t textCount(const ToList& list) {
    return list.entries.size();
}

// The text at `index`, from 0.
inline std::string_view textAt(const ToList& list, std::size_t index) {
    const ToEntry& entry = list.entries[index];
    if (entry.length != longText) return {entry.text.data(), entry.length};
    std::uint32_t place = 0;
    std::memcpy(&place, entry.text.data(), sizeof place);
    return list.longTexts[place];
}

// Adds the text at the end of the list, which grows as needed; no memory for it is "Out of
// memory".
void appendText(ToList& list, std::string_view value);

}  // namespace vesk
