// The F1 statistics: eleven totals over every message record, and the panel that shows them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "directory/message_directory.hpp"
#include "terminal/display.hpp"

namespace vesk {

// The eleven totals of F1. The screen keeps them in single precision, like every counter of the
// program: increments are exact, totalSize is rounded as a single-precision sum. A script is given
// them as exact 64-bit integers, counted by the same rule.
template <typename Number>
struct Totals {
    Number typeB = 0;
    Number typeP = 0;
    Number totalSize = 0;
    Number statusDollar = 0;
    Number statusF = 0;
    Number statusX = 0;
    Number statusY = 0;
    Number statusA = 0;
    Number statusK = 0;
    Number atEu = 0;
    Number atWw = 0;
    bool operator==(const Totals&) const = default;
};

using AnalysisCounters = Totals<float>;
using ExactTotals = Totals<std::int64_t>;

// Adds one record, as the file holds it, to the totals it belongs to: its type, its status, its
// "@ BBS" and its size.
void countRecord(AnalysisCounters& counters, RecordBytes bytes);
void countRecord(ExactTotals& totals, RecordBytes bytes);

// How many messages carry each of the 256 codes in a one-letter field.
using LetterCounts = std::array<std::int64_t, 256>;

// The totals of every message of the directory as it is now, how many messages there are, and how
// many of each type and of each status, whatever the letter.
struct DirectoryTotals {
    std::int64_t messages = 0;
    ExactTotals totals{};
    LetterCounts types{};
    LetterCounts statuses{};
};

// The pass of F1 without the screen: records 2, 3, ... up to the first short read.
DirectoryTotals totalDirectory(MessageDirectory& directory);

// Draws the panel, waits for a key and returns the key text.
std::string showResults(Display& display, const AnalysisCounters& counters);

// F1: one pass over every message of the directory as it is now, then the panel. Returns the key
// that answered the panel; what it means is the caller's to decide.
std::string runAnalysis(Display& display);

}  // namespace vesk
