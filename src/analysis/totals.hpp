// The eleven totals of F1 over every message record: what each record adds to them, and the pass
// that adds up the whole directory or the messages of it that pass a filter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/message_filter.hpp"
#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"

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

namespace totalsTable {

template <typename Number>
struct LetterCounter {
    char letter;
    Number Totals<Number>::*counter;
};

template <typename Number>
inline constexpr std::array<LetterCounter<Number>, 2> typeCounters{{
    {'B', &Totals<Number>::typeB},
    {'P', &Totals<Number>::typeP},
}};

template <typename Number>
inline constexpr std::array<LetterCounter<Number>, 6> statusCounters{{
    {'$', &Totals<Number>::statusDollar},
    {'F', &Totals<Number>::statusF},
    {'X', &Totals<Number>::statusX},
    {'Y', &Totals<Number>::statusY},
    {'A', &Totals<Number>::statusA},
    {'K', &Totals<Number>::statusK},
}};

// Every counter of the table is added its 0 or 1, without a branch: on a directory of mixed letters
// the outcome of a branch per letter cannot be foreseen from one record to the next. Adding 0
// leaves a count unchanged.
template <typename Number, std::size_t size>
void countLetter(Totals<Number>& totals, char letter,
                 const std::array<LetterCounter<Number>, size>& table) {
    for (const LetterCounter<Number>& entry : table) {
        totals.*entry.counter += static_cast<Number>(letter == entry.letter);
    }
}

}  // namespace totalsTable

// Whether the field's text, its characters before the first NUL, is `name`: the name's letters and
// a NUL after them, without a search for the NUL through the rest of the field, and every byte
// compared with no branch rather than through a call to compare memory, which for a name of two
// letters was the slower way when this was measured.
template <std::size_t width>
bool fieldTextIs(const Field<width>& field, std::string_view name) {
    if (name.size() >= width) return false;
    bool same = field[name.size()] == '\0';
    for (std::size_t i = 0; i < name.size(); ++i) same &= field[i] == name[i];
    return same;
}

// Adds one record, as the file holds it, to the totals it belongs to: its type, its status, its
// "@ BBS" and its size. In single precision the size is rounded to a float first, then summed in
// single precision: a large directory's total is the nearest value a float holds, not the exact
// sum. Inline, because F1 counts every record of the file.
template <typename Number>
void countRecord(Totals<Number>& totals, RecordBytes bytes) {
    const StatisticsRecord record = decodeStatisticsRecord(bytes);
    totalsTable::countLetter(totals, record.type, totalsTable::typeCounters<Number>);
    totalsTable::countLetter(totals, record.status, totalsTable::statusCounters<Number>);
    totals.atEu += static_cast<Number>(fieldTextIs(record.atBbsHead, "EU"));
    totals.atWw += static_cast<Number>(fieldTextIs(record.atBbsHead, "WW"));
    totals.totalSize += static_cast<Number>(record.size);
}

// F1's pass, for the screen and for scripts alike: every message of the directory as it is now
// that `takes(bytes)` added to `totals`, `beforeRead(k)` told each record's number as in
// passMessages. Returns how many messages were added. A `takes` that is always true costs nothing:
// it is inlined away, and the pass is the plain one.
template <typename Number, typename BeforeRead, typename Takes>
std::int64_t addUpMessages(MessageDirectory& directory, Totals<Number>& totals,
                           BeforeRead beforeRead, Takes takes) {
    std::int64_t added = 0;
    passMessages(directory, beforeRead, [&](std::int64_t, RecordBytes bytes) {
        if (takes(bytes)) {
            countRecord(totals, bytes);
            added += 1;
        }
        return true;
    });
    return added;
}

template <typename Number, typename BeforeRead>
std::int64_t addUpMessages(MessageDirectory& directory, Totals<Number>& totals,
                           BeforeRead beforeRead) {
    return addUpMessages(directory, totals, beforeRead, [](RecordBytes) { return true; });
}

// How many messages carry each of the 256 codes in a one-letter field.
using LetterCounts = std::array<std::int64_t, 256>;

// The totals of the messages of the directory as it is now, how many messages they are, and how
// many of them have each type and each status, whatever the letter.
struct DirectoryTotals {
    std::int64_t messages = 0;
    ExactTotals totals{};
    LetterCounts types{};
    LetterCounts statuses{};
};

// Adds the totals of `part` to those of `into`: exact integers, whose sum is the same in any
// order, so that parts counted by workers add up to what one pass counts.
void addTotals(DirectoryTotals& into, const DirectoryTotals& part);

// The pass of F1 without the screen: records 2, 3, ... up to the first short read, over the
// messages that pass the filter; with no filter given, over every message. With `workers`, the
// records are counted by them in shares, the parts added in the file's order (passShares).
DirectoryTotals totalDirectory(const MessageDirectory& directory, const MessageFilter& filter = {},
                               int workers = 0);

}  // namespace vesk
