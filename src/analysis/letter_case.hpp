// ASCII letters in either case, as searches and filters compare texts: every other code of code
// page 437 is only itself (its accented letters included, which have no rule of case here).
#pragma once

#include <array>

namespace vesk {

namespace letter_case_detail {

constexpr std::array<char, 256> lowerTable() {
    std::array<char, 256> table{};
    for (int code = 0; code < 256; ++code) {
        const bool upper = code >= 'A' && code <= 'Z';
        table[static_cast<std::size_t>(code)] =
            static_cast<char>(upper ? code + ('a' - 'A') : code);
    }
    return table;
}

inline constexpr std::array<char, 256> lower = lowerTable();

}  // namespace letter_case_detail

// A table, not a test per letter: a search folds every byte of a million records.
inline char foldAscii(char code) {
    return letter_case_detail::lower[static_cast<unsigned char>(code)];
}

inline char otherAsciiCase(char code) {
    if (code >= 'a' && code <= 'z') return static_cast<char>(code - ('a' - 'A'));
    if (code >= 'A' && code <= 'Z') return static_cast<char>(code + ('a' - 'A'));
    return code;
}

}  // namespace vesk
