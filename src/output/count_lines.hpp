// The counts of messages by a field as a script is given them: a line a group, "messages<TAB>bytes
// <TAB>text", then the whole, or one JSON array of the groups. The texts are the field's as --list
// writes them. They go out a chunk of lines at a time, so that a count of a million texts needs no
// room for all of its lines at once.
#pragma once

#include <functional>
#include <string_view>

#include "analysis/field_counts.hpp"

namespace vesk {

// What the line of the whole has for its text: no field's text is in parentheses, and as the last
// line it is the one a script takes with `tail -n 1`.
inline constexpr std::string_view wholeText = "(all)";

using CountWrite = std::function<void(std::string_view text)>;

void writeCountLines(const FieldCounts& counts, const CountWrite& write);
// [{"text":"WW","messages":140,"bytes":1283266}, ...] on one line.
void writeCountJson(const FieldCounts& counts, const CountWrite& write);

}  // namespace vesk
