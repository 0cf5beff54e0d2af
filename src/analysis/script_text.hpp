// A text of code page 437 as a script reads it, in one of two forms, each written a byte at a time
// from a table of 256 entries:
// - inside a JSON string: the control codes below 32 as JSON escapes ("\n", "\u001b"), the
//   quotation mark and the backslash escaped, every other code as its glyph in UTF-8;
// - in a column of a line of text: the control codes in caret notation (7 as "^G", 0 as "^@"),
//   every other code as its glyph in UTF-8.
// Either way the text is valid UTF-8 that never ends its line, its column or its string.
#pragma once

#include <cstddef>
#include <string_view>

namespace vesk {

// The most bytes one code takes in either form ("\u001f"), and the room a text of `codes` needs
// behind `out`: each code is copied as a whole entry of the table, of which only its bytes count.
inline constexpr std::size_t scriptBytesPerCode = 6;
inline constexpr std::size_t scriptTextRoom(std::size_t codes) {
    return codes * scriptBytesPerCode + 2;
}

// Each writes the form of `codes` at `out` and returns the end of what it wrote.
char* writeJsonText(char* out, std::string_view codes);
char* writeCaretText(char* out, std::string_view codes);
// The same for the text of a fixed-width field: its codes before the first NUL, as extractField
// cuts it (no field is wider than the 81 codes that extraction takes at most).
char* writeJsonField(char* out, std::string_view field);
char* writeCaretField(char* out, std::string_view field);

}  // namespace vesk
