// The records a benchmark visits in the browser: one step to the right at a time for the first
// half, then one step to the left back to the first message. Every step changes the record, and
// no step meets either end of a directory of more than half as many messages as steps. The floor
// reads the same records in the same order.
#pragma once

#include <cstdint>
#include <vector>

namespace vesk::bench {

inline constexpr std::int64_t firstMessageRecord = 2;

// The record shown after each step, for `steps` steps (rounded down to an even number).
inline std::vector<std::int64_t> browsedRecords(int steps) {
    const int half = steps / 2;
    std::vector<std::int64_t> records;
    records.reserve(static_cast<std::size_t>(2 * half));
    for (int i = 1; i <= half; ++i) records.push_back(firstMessageRecord + i);
    for (int i = half - 1; i >= 0; --i) records.push_back(firstMessageRecord + i);
    return records;
}

// The most steps a directory of `messages` messages allows without meeting its end.
inline int stepsWithin(int steps, int messages) {
    const int most = 2 * (messages - 1);
    return steps < most ? steps : most;
}

}  // namespace vesk::bench
