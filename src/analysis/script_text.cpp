#include "analysis/script_text.hpp"

#include <algorithm>
#include <array>
#include <bit>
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
    // Copies at most seven bytes, while the length below is the full size, so no form may be
    // longer.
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
    // Code 27 gives 64 + 27 = 91, so "^[".
    if (code < firstGlyphCode) return std::string{'^', static_cast<char>('@' + code)};
    return cp437Utf8(code);
}

FormTable makeTable(std::string (*form)(std::uint8_t)) {
    FormTable table;
    // The counter is wider than a byte, which would wrap at 255 and never end the loop.
    for (std::size_t code = 0; code < table.size(); ++code) {
        table[code] = formOf(form(static_cast<std::uint8_t>(code)));
    }
    return table;
}

const FormTable jsonTable = makeTable(jsonForm);
const FormTable caretTable = makeTable(caretForm);

// Several codes at a time: a word of them as one number, each code one byte of it.
template <typename Word>
constexpr Word everyByte(std::uint8_t value) {
    return static_cast<Word>(0x0101010101010101ULL) * value;
}

template <typename Word>
constexpr Word highBits = everyByte<Word>(0x80);

// Each marks the high bit of the first byte of the word that is not printable ASCII (below the
// space or above the tilde), or that equals `code`, and maybe of bytes after that one, never of a
// byte before it: a borrow or a carry only moves up from a byte that is marked itself.
template <typename Word>
Word notPrintable(Word word) {
    const Word fromSpace = word - everyByte<Word>(' ');
    return (fromSpace | (fromSpace + everyByte<Word>(0x80 - ('~' - ' ' + 1)))) & highBits<Word>;
}

template <typename Word>
Word equalTo(Word word, std::uint8_t code) {
    const Word difference = word ^ everyByte<Word>(code);
    return (difference - everyByte<Word>(1)) & ~difference & highBits<Word>;
}

// The codes that the JSON form writes otherwise than as themselves, and the caret form's.
struct JsonSpecial {
    template <typename Word>
    static Word marked(Word word) {
        return notPrintable(word) | equalTo(word, '"') | equalTo(word, '\\');
    }
};

struct CaretSpecial {
    template <typename Word>
    static Word marked(Word word) {
        return notPrintable(word);
    }
};

constexpr bool littleEndian = std::endian::native == std::endian::little;

// How many codes of the word come before the first one marked: all of them when none is.
template <typename Word>
std::size_t plainCodes(Word marked) {
    const int bits = littleEndian ? std::countr_zero(marked) : std::countl_zero(marked);
    return static_cast<std::size_t>(bits) / 8;
}

// The word without its first `codes` codes, the codes after them in their place and NUL behind.
template <typename Word>
Word withoutFirst(Word word, std::size_t codes) {
    const auto bits = static_cast<unsigned>(codes * 8);
    if (bits >= sizeof(Word) * 8) return 0;
    return littleEndian ? word >> bits : word << bits;
}

void writeForm(char*& out, char code, const FormTable& table) {
    const CodeForm& form = table[static_cast<unsigned char>(code)];
    std::memcpy(out, &form, sizeof form);
    out += form.length;
}

// Printable ASCII, by far the most of any field, goes over a word at a time; a word is copied
// whole and only its plain codes count. Near the end of the text, the word is the text's last
// one without the codes already written, so no code is read twice nor any byte outside the text.
// With `fieldEnd` a NUL ends the text.
template <typename Word, typename Special, bool fieldEnd>
char* writeWords(char* out, std::string_view codes, const FormTable& table) {
    static_assert(sizeof(Word) <= sizeof(CodeForm));
    std::size_t at = 0;
    while (at < codes.size()) {
        const std::size_t from = std::min(at, codes.size() - sizeof(Word));
        Word word = 0;
        std::memcpy(&word, codes.data() + from, sizeof word);
        word = withoutFirst(word, at - from);
        std::memcpy(out, &word, sizeof word);
        const std::size_t count = std::min(codes.size() - at, sizeof(Word));
        const std::size_t plain = plainCodes(Special::marked(word));
        if (plain >= count) {
            out += count;
            at += count;
            continue;
        }
        out += plain;
        at += plain;
        if (fieldEnd && codes[at] == '\0') return out;
        writeForm(out, codes[at], table);
        at += 1;
    }
    return out;
}

template <bool fieldEnd>
char* writeCodes(char* out, std::string_view codes, const FormTable& table) {
    for (const char code : codes) {
        if (fieldEnd && code == '\0') break;
        writeForm(out, code, table);
    }
    return out;
}

// Four to seven codes as one word of eight from two words of four that overlap, NUL behind them.
std::uint64_t shortWord(std::string_view codes) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, codes.data(), sizeof first);
    std::memcpy(&last, codes.data() + codes.size() - sizeof last, sizeof last);
    const auto overlap = static_cast<unsigned>(8 * (8 - codes.size()));
    if constexpr (littleEndian) {
        return first | (std::uint64_t{last} >> overlap) << 32;
    } else {
        return std::uint64_t{first} << 32 | ((std::uint64_t{last} << overlap) & 0xFFFFFFFFU);
    }
}

// The short fields of a message (seven codes wide) take one word, not two.
template <typename Special, bool fieldEnd>
char* writeShort(char* out, std::string_view codes, const FormTable& table) {
    const std::uint64_t word = shortWord(codes);
    std::memcpy(out, &word, sizeof word);
    const std::size_t plain = plainCodes(Special::marked(word));
    if (plain >= codes.size()) return out + codes.size();
    out += plain;
    if (fieldEnd && codes[plain] == '\0') return out;
    writeForm(out, codes[plain], table);
    return writeCodes<fieldEnd>(out, codes.substr(plain + 1), table);
}

template <typename Special, bool fieldEnd>
char* writeForms(char* out, std::string_view codes, const FormTable& table) {
    if (codes.size() >= sizeof(std::uint64_t)) {
        return writeWords<std::uint64_t, Special, fieldEnd>(out, codes, table);
    }
    if (codes.size() >= sizeof(std::uint32_t)) {
        return writeShort<Special, fieldEnd>(out, codes, table);
    }
    return writeCodes<fieldEnd>(out, codes, table);
}

}  // namespace

char* writeJsonText(char* out, std::string_view codes) {
    return writeForms<JsonSpecial, false>(out, codes, jsonTable);
}

char* writeCaretText(char* out, std::string_view codes) {
    return writeForms<CaretSpecial, false>(out, codes, caretTable);
}

char* writeJsonField(char* out, std::string_view field) {
    return writeForms<JsonSpecial, true>(out, field, jsonTable);
}

char* writeCaretField(char* out, std::string_view field) {
    return writeForms<CaretSpecial, true>(out, field, caretTable);
}

}  // namespace vesk
