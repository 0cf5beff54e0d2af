#include "analysis/script_text.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/cp437.hpp"

namespace vesk {

namespace {

// The bytes of one code's form and how many of them count; eight bytes, so that one fixed copy
// writes any entry.
struct CodeForm {
    std::array<char, 7> bytes{};
    std::uint8_t length = 0;
};
static_assert(sizeof(CodeForm) == 8);
static_assert(scriptTextRoom(1) >= sizeof(CodeForm));

using FormTable = std::array<CodeForm, 256>;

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

FormTable makeTable(std::string (*form)(std::uint8_t)) {
    FormTable table;
    for (std::size_t code = 0; code < table.size(); ++code) {
        table[code] = formOf(form(static_cast<std::uint8_t>(code)));
    }
    return table;
}

const FormTable jsonTable = makeTable(jsonForm);
const FormTable caretTable = makeTable(caretForm);

char* writeForms(char* out, std::string_view codes, const FormTable& table) {
    for (const char code : codes) {
        const CodeForm& form = table[static_cast<unsigned char>(code)];
        std::memcpy(out, &form, sizeof form);
        out += form.length;
    }
    return out;
}

}  // namespace

char* writeJsonText(char* out, std::string_view codes) {
    return writeForms(out, codes, jsonTable);
}

char* writeCaretText(char* out, std::string_view codes) {
    return writeForms(out, codes, caretTable);
}

}  // namespace vesk
