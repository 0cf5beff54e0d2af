/*
 * Turns a captured row of text and colour sequences into cells. A running state holds the current
 * colours and boldness; each sequence is split into numbers that change this state, and each
 * character that follows takes a copy of it. The state starts at the defaults for every row.
 */
#include "captured_colours.hpp"

#include <cstddef>

namespace vesk::testing {

namespace {

std::vector<int> parameters(std::string_view text) {
    // Starting with one zero makes an empty sequence, ESC[m, read as 0, which is a reset.
    std::vector<int> numbers{0};
    for (char c : text) {
        if (c == ';' || c == ':') {
            numbers.push_back(0);
        } else if (c >= '0' && c <= '9') {
            numbers.back() = numbers.back() * 10 + (c - '0');
        }
    }
    return numbers;
}

// An extended colour: 5;N (one of 256) or 2;R;G;B (true colour, kept as an unknown colour).
int extendedColour(const std::vector<int>& numbers, std::size_t& i) {
    const std::size_t left = numbers.size() - i - 1;
    if (left >= 2 && numbers[i + 1] == 5) {
        // Moves past the numbers used up, or the caller's loop would read them as codes: in 38;5;1
        // the 1 would turn on bold.
        i += 2;
        return numbers[i];
    }
    if (left >= 4 && numbers[i + 1] == 2) {
        i += 4;
        return 256;
    }
    return defaultColour;
}

void applySgr(CapturedCell& state, const std::vector<int>& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        if (n == 0) {
            state = CapturedCell{};
        } else if (n == 1) {
            state.bold = true;
        } else if (n == 22) {
            state.bold = false;
        } else if (n >= 30 && n <= 37) {
            state.foreground = n - 30;
        } else if (n == 38) {
            state.foreground = extendedColour(numbers, i);
        } else if (n == 39) {
            state.foreground = defaultColour;
        } else if (n >= 40 && n <= 47) {
            state.background = n - 40;
        } else if (n == 48) {
            state.background = extendedColour(numbers, i);
        } else if (n == 49) {
            state.background = defaultColour;
        } else if (n >= 90 && n <= 97) {
            state.foreground = n - 90 + 8;
        } else if (n >= 100 && n <= 107) {
            state.background = n - 100 + 8;
        }
    }
}

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::vector<CapturedCell> capturedCells(std::string_view row) {
    std::vector<CapturedCell> cells;
    CapturedCell state;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\x1b' && row.substr(i + 1, 1) == "[") {
            const std::size_t end = row.find('m', i);
            // A sequence cut off at the row's end stops the reading; the cells found so far are
            // kept.
            if (end == std::string_view::npos) break;
            applySgr(state, parameters(row.substr(i + 2, end - i - 2)));
            i = end;
        } else if (continuationByte(row[i]) && !cells.empty()) {
            // Later bytes of a UTF-8 character join the cell its first byte opened, so C3 A9 makes
            // one cell.
            cells.back().character += row[i];
        } else {
            CapturedCell cell = state;
            cell.character = std::string(1, row[i]);
            cells.push_back(cell);
        }
    }
    return cells;
}

}  // namespace vesk::testing
