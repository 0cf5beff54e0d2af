// --survey's listing: each "To" text once, as lines of text or as one JSON array of strings.
#pragma once

#include <string>
#include <vector>

namespace vesk {

// A line for each text, its control codes in caret notation.
std::string surveyLines(const std::vector<std::string>& texts);
// The array and a line feed.
std::string surveyJson(const std::vector<std::string>& texts);

}  // namespace vesk
