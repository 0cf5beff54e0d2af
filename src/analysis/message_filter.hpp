// Which messages a script is given: filters on a message's texts, letters, number and date. The
// filters on different fields must all hold; a field given more than once passes a message that
// matches any of its values, as a list of letters does. A filter is read from the text a person
// gives for it (a shell wildcard pattern, a list of letters, a range of numbers, an ISO 8601 date)
// once, and then tested against each record's bytes as the directory holds them: only the fields it
// names are read, the one-byte letters first, and no record is decoded or copied.
#pragma once

#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directory/message_directory.hpp"

namespace vesk {

enum class FilterField { from, to, at, bid, title, type, status, number, since, until };
inline constexpr std::size_t filterFieldCount = 10;

// A set of codes, one bit a code.
using CodeSet = std::bitset<256>;

// A shell wildcard pattern as fnmatch reads one (`*`, `?`, `[...]` with ranges, `!` or `^` and the
// classes such as `[:digit:]`, a backslash taking the next character as itself), matched against
// the whole text of a field, ASCII letters in either case. It is given in UTF-8 and matched in
// code page 437, character for character, as --list shows the text.
struct PatternPiece {
    enum class Kind { literal, anyOne, anyRun, set } kind = Kind::literal;
    char code = 0;        // a literal's code, folded
    std::size_t set = 0;  // which of the pattern's sets
};

struct TextPattern {
    std::vector<PatternPiece> pieces;
    std::vector<CodeSet> sets;  // each with both cases of its ASCII letters
    // The literal codes the pattern starts with, folded, and whether it is nothing else: most
    // records fail on the first of them, and a pattern of literals alone needs no search.
    std::string lead;
    bool onlyLead = false;
};

// The patterns given for one field, any of which may match.
struct PatternFilter {
    FieldPlace place;
    std::vector<TextPattern> patterns;
};

struct NumberRange {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t highest = std::numeric_limits<std::int64_t>::max();
};

struct MessageFilter {
    std::bitset<filterFieldCount> given;
    std::optional<CodeSet> types;
    std::optional<CodeSet> statuses;
    std::vector<NumberRange> numbers;  // any of them; none given, every number
    std::int64_t since = std::numeric_limits<std::int64_t>::min();  // seconds since 1970, UTC
    std::int64_t until = std::numeric_limits<std::int64_t>::max();
    std::string sinceText;  // the dates as typed that give `since` and `until`
    std::string untilText;
    std::vector<PatternFilter> patterns;  // one for each field given
};

// Takes a filter on one field from the text given for it, beside any given before for that field.
// Returns what is wrong with the text, in a few words to follow the option's name and a colon, or
// the empty text when it is good.
std::string addFilter(MessageFilter& filter, FilterField field, std::string_view value);

// What is wrong with the filters together once each was good: a date range that ends before it
// starts, as a number range that runs backwards is refused; empty when nothing is.
std::string filtersTogether(const MessageFilter& filter);

// Whether any filter was given.
bool anyFilter(const MessageFilter& filter);

// Whether the record's message passes every filter given.
bool passesFilter(const MessageFilter& filter, RecordBytes bytes);

// A pattern alone, for its own tests: the pattern, or what is wrong with it.
struct PatternReading {
    TextPattern pattern;
    std::string problem;
};
PatternReading readPattern(std::string_view text);
bool matchesPattern(const TextPattern& pattern, std::string_view codes);

// An ISO 8601 date in UTC, "2026-12-01", "2026-12-24T12:00" or "2026-12-24T12:00:30", with or
// without a final "Z": its first and its last second.
struct DateSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::string problem;
};
DateSpan readDate(std::string_view text);

}  // namespace vesk
