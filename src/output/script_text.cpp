#include "output/script_text.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "model/cp437.hpp"

namespace vesk {

namespace {

CodeForm formOf(std::string_view bytes) {
    CodeForm form;
    bytes.copy(form.bytes.data(), form.bytes.size());
    form.length = static_cast<std::uint8_t>(bytes.size());
    return form;
}

// The escapes that JSON names; every other control code is "\u00" and its value in hexadecimal.
std::string jsonControl(std::uint8_t code) {
    switch (code) {
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        default:
            break;
    }
    constexpr std::string_view digits = "0123456789abcdef";
    return std::string{"\\u00"} + digits[code >> 4] + digits[code & 0xF];
}

std::string jsonForm(std::uint8_t code) {
    if (code < firstGlyphCode) return jsonControl(code);
    if (code == '"' || code == '\\') return std::string{'\\', static_cast<char>(code)};
    return cp437Utf8(code);
}

std::string caretForm(std::uint8_t code) {
    if (code < firstGlyphCode) return std::string{'^', static_cast<char>('@' + code)};
    return cp437Utf8(code);
}

// A NUL ends a text and has no form of its own: its entry is empty, so that a field of one code
// goes over as its entry whatever it holds.
FormTable makeTable(std::string (*form)(std::uint8_t)) {
    FormTable table;
    for (std::size_t code = 1; code < table.size(); ++code) {
        table[code] = formOf(form(static_cast<std::uint8_t>(code)));
    }
    return table;
}

}  // namespace

const FormTable jsonForms = makeTable(jsonForm);
const FormTable caretForms = makeTable(caretForm);

namespace codeWords {

char* writeEveryCode(char* out, const char* codes, std::size_t count, const FormTable& forms) {
    for (std::size_t at = 0; at < count && codes[at] != '\0'; ++at) {
        out = writeForm(out, codes[at], forms);
    }
    return out;
}

}  // namespace codeWords

}  // namespace vesk
