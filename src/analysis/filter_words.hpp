// The filters of the script modes written as words, as a prompt takes them: "to SYSOP status N
// since 2026-12-01", each name with or without its two dashes ("--to SYSOP"), each followed by its
// value. A value with blanks in it goes in quotes ('*storm warning*'). The names and the rules are
// those of the command line's filter options.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/message_filter.hpp"

namespace vesk {

// The name of each filter, as its option spells it without the dashes, in the order of
// FilterField.
inline constexpr std::array<std::string_view, filterFieldCount> filterNames{
    "from", "to", "at", "bid", "title", "type", "status", "number", "since", "until"};

std::optional<FilterField> filterFieldNamed(std::string_view name);

struct FilterReading {
    MessageFilter filter;
    std::string problem;  // what is wrong, naming the word; empty when all is good
};

// Reads the words, given in UTF-8. No words at all give no filter, and no problem.
FilterReading readFilterWords(std::string_view words);

}  // namespace vesk
