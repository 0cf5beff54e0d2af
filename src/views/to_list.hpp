// The survey's list of "To" texts. A collected text has at most six characters, so an entry holds
// it in seven bytes rather than as a string of its own: a directory of a million messages needs a
// list of a million entries. A longer text, which only sort can return, is kept beside the entries.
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

inline std::string_view textAt(const ToList& list, std::size_t index) {
    const ToEntry& entry = list.entries[index];
    if (entry.length != longText) return {entry.text.data(), entry.length};
    std::uint32_t place = 0;
    std::memcpy(&place, entry.text.data(), sizeof place);
    return list.longTexts[place];
}

inline void assignText(ToList& list, std::size_t index, std::string_view value) {
    ToEntry& entry = list.entries[index];
    if (value.size() <= toTextWidth) {
        entry.length = static_cast<unsigned char>(value.size());
        std::memcpy(entry.text.data(), value.data(), value.size());
        return;
    }
    const auto place = static_cast<std::uint32_t>(list.longTexts.size());
    list.longTexts.emplace_back(value);
    entry.length = longText;
    std::memcpy(entry.text.data(), &place, sizeof place);
}

}  // namespace vesk
