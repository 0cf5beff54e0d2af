// The counts of messages by a field as a script is given them: a line a group, "messages<TAB>bytes
// <TAB>text", then the whole, or one JSON array of the groups. The texts are the field's as --list
// writes them.
#pragma once

#include <string>

#include "analysis/field_counts.hpp"

namespace vesk {

// What the line of the whole has for its text: no field's text is in parentheses, and as the last
// line it is the one a script takes with `tail -n 1`.
inline constexpr std::string_view wholeText = "(all)";

std::string countLines(const FieldCounts& counts);
// [{"text":"WW","messages":140,"bytes":1183616}, ...] on one line.
std::string countJson(const FieldCounts& counts);

}  // namespace vesk
