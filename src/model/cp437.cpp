/*
 * Converts code page 437 codes to Unicode, UTF-8 or ASCII and reads UTF-8 back as codes. Two
 * constant tables indexed by code hold the glyphs, and the reverse lookup searches the Unicode
 * one. Text for the screen maps each code through its glyph, while text for other readers shares
 * one loop that takes the treatment of control codes as a function. In the other direction, one
 * decoder checks a UTF-8 sequence both for the lookup of codes and for the echo of typed text.
 * Nothing here keeps state between calls.
 */
#include "model/cp437.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vesk {

namespace {

// Sixteen codes to a line, from code 0. Code 255 is the no-break space.
constexpr std::u32string_view glyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./"
    U"0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNO"
    U"PQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmno"
    U"pqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The same layout: the nearest ASCII shape of each glyph. The two half blocks stay apart, so the
// progress mark still flips.
constexpr std::string_view asciiGlyphs =
    " @@****.o.o**dd*"
    "><|!PS_|^v><L-^v"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    ":%#|++++++|+++++"
    "++++-+++++++++=+"
    "+++++++++++#_[]\""
    "aBGpSsutFTOd8fen"
    "=+><()/~o..vn2# ";

// With exactly 256 entries in each table, any 8-bit code is a valid index, so the lookups need no
// range check.
static_assert(glyphs.size() == 256);
static_assert(asciiGlyphs.size() == 256);

}  // namespace

char32_t cp437Glyph(std::uint8_t code) {
    return glyphs[code];
}

char cp437Ascii(std::uint8_t code) {
    return asciiGlyphs[code];
}

namespace {

// Appends the UTF-8 of a glyph: a long text costs no allocation per character.
void appendUtf8(std::string& text, std::uint8_t code) {
    const char32_t glyph = cp437Glyph(code);
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (glyph < 0x80) {
        text += byte(glyph);
    } else if (glyph < 0x800) {
        text += byte(0xC0 | glyph >> 6);
        text += byte(0x80 | (glyph & 0x3F));
    } else {
        // Three bytes are enough, since no glyph in the table lies above U+FFFF. Code 219 is
        // U+2588 and becomes E2 96 88.
        text += byte(0xE0 | glyph >> 12);
        text += byte(0x80 | (glyph >> 6 & 0x3F));
        text += byte(0x80 | (glyph & 0x3F));
    }
}

// Where char is signed, codes from 128 up are negative and fail the first test; where it is
// unsigned they fail the second. Code 127 is left out because it has a glyph of its own.
bool isPlainAscii(char code) {
    return code >= ' ' && code <= '~';
}

// How a text for readers other than the screen writes a control code below the glyphs.
using ControlForm = void (*)(std::string& text, std::uint8_t code);

void keepControl(std::string& text, std::uint8_t code) {
    text += static_cast<char>(code);
}

// Codes 0 to 31 land on '@' to '_', so 27 comes out as "^[".
void caretControl(std::string& text, std::uint8_t code) {
    text += '^';
    text += static_cast<char>('@' + code);
}

// Runs of plain ASCII, by far the most of any field, go over in one piece.
void appendConverted(std::string& text, std::string_view codes, ControlForm control) {
    while (!codes.empty()) {
        const auto plain = static_cast<std::size_t>(
            std::find_if_not(codes.begin(), codes.end(), isPlainAscii) - codes.begin());
        text.append(codes.substr(0, plain));
        codes.remove_prefix(plain);
        // The run may have reached the end of the text, and front() must not be called on an empty
        // view.
        if (codes.empty()) break;
        const auto value = static_cast<std::uint8_t>(codes.front());
        // Code 127 takes the other branch and comes out as its glyph, not as a control code.
        if (value < firstGlyphCode) {
            control(text, value);
        } else {
            appendUtf8(text, value);
        }
        codes.remove_prefix(1);
    }
}

}  // namespace

std::string cp437Utf8(std::uint8_t code) {
    std::string text;
    appendUtf8(text, code);
    return text;
}

// Codes below 32 become glyphs here too, unlike in cp437Unicode. The reserve is only a lower
// bound, as a glyph takes one to three bytes.
std::string cp437Utf8(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    for (char code : codes) appendUtf8(text, static_cast<std::uint8_t>(code));
    return text;
}

void appendCp437Unicode(std::string& text, std::string_view codes) {
    appendConverted(text, codes, keepControl);
}

std::string cp437Unicode(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    appendCp437Unicode(text, codes);
    return text;
}

void appendCp437Caret(std::string& text, std::string_view codes) {
    appendConverted(text, codes, caretControl);
}

std::string cp437Caret(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    appendCp437Caret(text, codes);
    return text;
}

namespace {

constexpr unsigned char continuationMask = 0xC0;
constexpr unsigned char continuationMark = 0x80;

// The bits a lead byte of a sequence of this length carries.
constexpr std::array<unsigned char, 5> leadBits{0, 0x7F, 0x1F, 0x0F, 0x07};
// The least code point that needs a sequence of this length; less is an overlong form.
constexpr std::array<char32_t, 5> leastPoint{0, 0, 0x80, 0x800, 0x10000};

std::optional<char32_t> codePoint(std::string_view sequence) {
    // An empty sequence is given a continuation byte as its lead, which has length 0, so it is
    // refused below without reading sequence[0].
    const std::size_t length = utf8SequenceLength(sequence.empty() ? '\x80' : sequence[0]);
    // Refuses cut-off sequences and trailing bytes alike, and leaves a length of 1 to 4 for
    // indexing the tables.
    if (length == 0 || length != sequence.size()) return std::nullopt;
    char32_t point = static_cast<unsigned char>(sequence[0]) & leadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(sequence[i]);
        if ((byte & continuationMask) != continuationMark) return std::nullopt;
        point = point << 6 | (byte & 0x3F);
    }
    // E0 80 AF would decode to 0x2F, below the 0x800 that three bytes require, and F4 90 80 80 to
    // 0x110000, past the last code point.
    if (point < leastPoint[length] || point > 0x10FFFF) return std::nullopt;
    return point;
}

}  // namespace

std::string shownAsTyped(std::string_view text) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string shown;
    while (!text.empty()) {
        // A sequence cut off by the end of the text is clipped here, and codePoint then refuses it
        // because its size differs from the length its lead announces.
        const std::size_t length = std::min(utf8SequenceLength(text.front()), text.size());
        const std::optional<char32_t> point =
            length == 0 ? std::nullopt : codePoint(text.substr(0, length));
        const bool control = point && (*point < 0x20 || (*point >= 0x7F && *point < 0xA0));
        if (point && !control) {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        // Only one byte is escaped before the next is examined afresh, so a valid character after
        // a broken lead still shows. U+0085, typed as C2 85, becomes "\xC2\x85" in two passes.
        const auto byte = static_cast<unsigned char>(text.front());
        shown += "\\x";
        shown += hexDigits[byte >> 4];
        shown += hexDigits[byte & 0x0F];
        text.remove_prefix(1);
    }
    return shown;
}

std::size_t utf8SequenceLength(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte < 0x80) return 1;
    // 80 to BF only continue a sequence, and C0 and C1 could only start overlong forms.
    if (byte < 0xC2) return 0;
    if (byte < 0xE0) return 2;
    if (byte < 0xF0) return 3;
    if (byte < 0xF5) return 4;
    return 0;
}

std::optional<std::uint8_t> cp437CodeOf(std::string_view sequence) {
    const std::optional<char32_t> point = codePoint(sequence);
    if (!point) return std::nullopt;
    if (*point < 0x80) return static_cast<std::uint8_t>(*point);
    constexpr std::size_t firstUpper = 127;
    // Starting at 127 keeps the glyphs of lower codes from matching. C3 A9 is U+00E9, found at
    // index 130.
    const std::size_t at = glyphs.find(*point, firstUpper);
    if (at == std::u32string_view::npos) return std::nullopt;
    return static_cast<std::uint8_t>(at);
}

}  // namespace vesk
