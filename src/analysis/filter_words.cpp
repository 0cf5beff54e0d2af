/*
 * Turns a typed line of filters into a MessageFilter. splitWords first cuts the text into words,
 * then readFilterWords takes them two at a time, a name and its value, and hands each pair to
 * addFilter. The first problem ends the reading, and its text comes back beside the filters read
 * before it.
 */
#include "analysis/filter_words.hpp"

#include <vector>

namespace vesk {

namespace {

struct Words {
    std::vector<std::string> words;
    std::string problem;
};

bool isBlank(char code) {
    return code == ' ' || code == '\t';
}

// Blanks part the words; within quotes, single or double, a blank is part of one.
Words splitWords(std::string_view text) {
    Words result;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isBlank(text[at])) {
            ++at;
            continue;
        }
        std::string word;
        while (at < text.size() && !isBlank(text[at])) {
            const char code = text[at++];
            // A quote may open in the middle of a word: ab"c d"e gives the one word abc de. The
            // other kind of quote inside it is kept as a plain character.
            if (code != '"' && code != '\'') {
                word += code;
                continue;
            }
            const std::size_t close = text.find(code, at);
            if (close == std::string_view::npos) {
                result.problem = std::string{"a "} + code + " is never closed";
                return result;
            }
            word += text.substr(at, close - at);
            at = close + 1;
        }
        // Quotes with nothing between them add an empty word, which still counts as a value when
        // the words are paired.
        result.words.push_back(std::move(word));
    }
    return result;
}

std::string_view withoutDashes(std::string_view word) {
    if (word.starts_with("--")) word.remove_prefix(2);
    return word;
}

}  // namespace

std::optional<FilterField> filterFieldNamed(std::string_view name) {
    for (std::size_t i = 0; i < filterNames.size(); ++i) {
        if (filterNames[i] == name) return static_cast<FilterField>(i);
    }
    return std::nullopt;
}

FilterReading readFilterWords(std::string_view text) {
    FilterReading reading;
    const Words split = splitWords(text);
    if (!split.problem.empty()) {
        reading.problem = split.problem;
        return reading;
    }
    const std::vector<std::string>& words = split.words;
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::string_view name = withoutDashes(words[i]);
        const std::optional<FilterField> field = filterFieldNamed(name);
        if (!field) {
            reading.problem = "no filter '" + words[i] + "'";
            return reading;
        }
        // An odd number of words leaves the last name without a partner; this check must come
        // before words[i + 1] is read.
        if (i + 1 == words.size()) {
            reading.problem = std::string{name} + ": needs a value";
            return reading;
        }
        const std::string problem = addFilter(reading.filter, *field, words[i + 1]);
        if (!problem.empty()) {
            reading.problem = std::string{name} + ": " + problem;
            return reading;
        }
    }
    return reading;
}

}  // namespace vesk
