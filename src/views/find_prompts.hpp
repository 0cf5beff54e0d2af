// What the screens that find messages ask and answer, the same on each: the prompts for a message
// number and for a text, what each takes, and the notices of a search.
#pragma once

#include <cstddef>
#include <string_view>

#include "model/cp437.hpp"
#include "model/text_screen.hpp"
#include "views/status_bar.hpp"

namespace vesk {

inline constexpr std::string_view numberPrompt = "Go to message number: ";
inline constexpr std::string_view findPrompt = "Find: ";
inline constexpr std::string_view noNumberNotice = "No message number ";
inline constexpr std::string_view nothingToFindNotice = "Nothing to find yet: / asks for a text";
inline constexpr std::string_view notFoundNotice = "Not found: ";
inline constexpr std::string_view wrappedForwardNotice = "Search went on from the first message";
inline constexpr std::string_view wrappedBackwardNotice = "Search went on from the last message";

inline bool isDigit(char code) {
    return code >= '0' && code <= '9';
}

inline bool isTypedGlyph(char code) {
    return static_cast<unsigned char>(code) >= firstGlyphCode;
}

// A message number of at most ten digits; a text as long as the row leaves after its prompt.
inline constexpr PromptRule numberRule{10, isDigit};
inline constexpr PromptRule textRule{screenColumns - findPrompt.size(), isTypedGlyph};

}  // namespace vesk
