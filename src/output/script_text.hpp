// A text of code page 437 as a script reads it, in one of two forms, each written a code at a time
// from a table of 256 entries:
// - inside a JSON string: the control codes below 32 as JSON escapes ("\n", "\u001b"), the
//   quotation mark and the backslash escaped, every other code as its glyph in UTF-8;
// - in a column of a line of text: the control codes in caret notation (7 as "^G", 0 as "^@"),
//   every other code as its glyph in UTF-8.
// Either way the text is valid UTF-8 that never ends its line, its column or its string.
//
// The texts are those of a record's fixed-width fields, each its codes before the first NUL. A list
// writes millions of them, most of them short printable ASCII, so the writers are templates on the
// field's width: the words of eight codes that a field takes are known when the list is compiled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/code_words.hpp"

namespace vesk {

// The bytes of one code's form and how many of them count; eight bytes, so that one fixed copy
// writes any entry.
struct CodeForm {
    std::array<char, 7> bytes{};
    std::uint8_t length = 0;
};
static_assert(sizeof(CodeForm) == 8);
using FormTable = std::array<CodeForm, 256>;

extern const FormTable jsonForms;
extern const FormTable caretForms;

// The most bytes one code takes in either form ("\u001f"), and the room a text of `codes` needs
// behind `out`: each code is copied as a whole entry of the table, of which only its bytes count.
inline constexpr std::size_t scriptBytesPerCode = 6;
inline constexpr std::size_t scriptTextRoom(std::size_t codes) {
    return codes * scriptBytesPerCode + 2;
}
static_assert(scriptTextRoom(1) >= sizeof(CodeForm));

namespace codeWords {

// The codes that the JSON form writes otherwise than as themselves, and the caret form's.
struct JsonSpecial {
    static Word marked(Word word) {
        return notPrintable(word) | equalTo(word, '"') | equalTo(word, '\\');
    }
    static const FormTable& forms() { return jsonForms; }
};

struct CaretSpecial {
    static Word marked(Word word) { return notPrintable(word); }
    static const FormTable& forms() { return caretForms; }
};

inline char* writeForm(char* out, char code, const FormTable& forms) {
    const CodeForm& form = forms[static_cast<unsigned char>(code)];
    std::memcpy(out, &form, sizeof form);
    return out + form.length;
}

// From a code that is not plain on, one code at a time up to a NUL or the field's end.
inline char* writeCodes(char* out, const char* codes, std::size_t count, const FormTable& forms) {
    for (std::size_t at = 0; at < count && codes[at] != '\0'; ++at) {
        out = writeForm(out, codes[at], forms);
    }
    return out;
}

// Printable ASCII goes over a word at a time: the word is copied whole and only its plain codes
// count. The first code that is not plain is a NUL, the field's end, or goes one at a time with
// the rest of the field after it.
template <typename Special, std::size_t width>
char* writeField(char* out, const char* field) {
    constexpr std::size_t words = (width + wordCodes - 1) / wordCodes;
    for (std::size_t word = 0; word < words; ++word) {
        const std::size_t at = word * wordCodes;
        Word codes = 0;
        std::memcpy(&codes, field + at, sizeof codes);
        std::memcpy(out, &codes, sizeof codes);
        const Word marked = Special::marked(codes) | marksFrom(width - at);
        if (marked == 0) {
            out += wordCodes;
            continue;
        }
        const std::size_t next = at + plainCodes(marked);
        out += next - at;
        return next < width ? writeCodes(out, field + next, width - next, Special::forms()) : out;
    }
    return out;
}

}  // namespace codeWords

// Each writes the form of the text of the field of `width` codes at `field`, and returns the end
// of what it wrote. The field is read a word at a time: the whole words that cover it must be
// readable (inside a record they are: no field ends within eight bytes of the record's end).
template <std::size_t width>
char* writeJsonField(char* out, const char* field) {
    return codeWords::writeField<codeWords::JsonSpecial, width>(out, field);
}
template <std::size_t width>
char* writeCaretField(char* out, const char* field) {
    return codeWords::writeField<codeWords::CaretSpecial, width>(out, field);
}

}  // namespace vesk
