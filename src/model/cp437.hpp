// The glyphs of code page 437: what each of the 256 character codes of a cell looks like on a
// terminal. Every code has a visible glyph, the codes below 32 and 127 included, so that no byte of
// the directory ever reaches the terminal as a control character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The Unicode character a code shows as. Code 0 is an empty cell: a blank.
char32_t cp437Glyph(std::uint8_t code);

// A printable ASCII character that stands in for the glyph on a terminal that cannot show
// Unicode. ASCII codes 32 to 126 are themselves.
char cp437Ascii(std::uint8_t code);

// The glyph as UTF-8 bytes, and a text of codes as the UTF-8 a terminal shows for it.
std::string cp437Utf8(std::uint8_t code);
std::string cp437Utf8(std::string_view codes);

// Text for readers other than the screen: scripts, parsers, a terminal that is not ours. The codes
// below 32 are control codes there, never glyphs: cp437Unicode keeps each as the Unicode control
// character of the same value (for a JSON writer to escape), cp437Caret writes it in caret
// notation (7 as "^G", 0 as "^@"). Every other code is its glyph in UTF-8.
inline constexpr std::uint8_t firstGlyphCode = 32;
std::string cp437Unicode(std::string_view codes);
void appendCp437Unicode(std::string& text, std::string_view codes);
std::string cp437Caret(std::string_view codes);
void appendCp437Caret(std::string& text, std::string_view codes);

// Text typed on a terminal or given on a command line, in UTF-8, read back as codes: an ASCII
// character is itself, and a glyph that other readers are shown for a code from 127 up is that
// code. The glyphs of the codes below 32 are not read back, since those codes reach such readers
// as control codes.
//
// The length of the UTF-8 sequence that a byte starts, 1 to 4; 0 for a byte that starts none.
std::size_t utf8SequenceLength(char lead);
// The code of one whole UTF-8 sequence; nothing when it is malformed or names no such glyph.
std::optional<std::uint8_t> cp437CodeOf(std::string_view sequence);

// What the user typed, as a message may echo it to a terminal: printable ASCII and whole UTF-8
// characters as they are; control codes, DEL, the C1 controls and every byte that is no part of a
// whole UTF-8 character as \xNN, so that nothing typed acts on the terminal or garbles the line.
std::string shownAsTyped(std::string_view text);

}  // namespace vesk
