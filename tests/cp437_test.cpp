#include "model/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

// The loops count in int and narrow here, because an 8-bit counter would wrap from 255 to 0 and
// never end a loop up to 255.
std::uint8_t code(int value) {
    return static_cast<std::uint8_t>(value);
}

// Besides the codes below 32 this covers DEL and the range 0x80 to 0x9F, where 0x9B can start a
// terminal sequence just as ESC [ does.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

TEST(Cp437, EveryCodeHasItsOwnGlyph) {
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows as a blank, the same glyph as code 32.
    for (int value = 1; value <= 255; ++value) seen.insert(cp437Glyph(code(value)));
    EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, WellKnownGlyphs) {
    struct Case {
        int code;
        char32_t glyph;
    };
    const Case cases[] = {
        {0, U' '},   {1, U'☺'},   {13, U'♪'},  {24, U'↑'},  {25, U'↓'},  {26, U'→'},  {27, U'←'},
        {32, U' '},  {65, U'A'},  {126, U'~'}, {127, U'⌂'}, {128, U'Ç'}, {179, U'│'}, {196, U'─'},
        {201, U'╔'}, {219, U'█'}, {220, U'▄'}, {223, U'▀'}, {225, U'ß'}, {254, U'■'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(cp437Glyph(code(c.code)), c.glyph);
    }
}

TEST(Cp437, NoCodeShowsAsAControlCharacter) {
    for (int value = 0; value <= 255; ++value) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(isControl(cp437Glyph(code(value))));
        const char ascii = cp437Ascii(code(value));
        EXPECT_GE(ascii, ' ');
        EXPECT_LE(ascii, '~');
    }
}

TEST(Cp437, AsciiStandsInForUnicode) {
    for (int value = ' '; value <= '~'; ++value) {
        EXPECT_EQ(cp437Glyph(code(value)), static_cast<char32_t>(value));
        EXPECT_EQ(cp437Ascii(code(value)), static_cast<char>(value));
    }
    // The progress mark alternates the two half blocks; it must still flip without Unicode.
    EXPECT_NE(cp437Ascii(220), cp437Ascii(223));
    EXPECT_EQ(cp437Ascii(0), ' ');
}

TEST(Cp437, Utf8OfTheGlyphs) {
    const struct {
        // A std::string can hold code 0: std::string(1, '\0') has length 1, where the literal "\0"
        // would convert to an empty string.
        std::string codes;
        std::string utf8;
    } cases[] = {
        {"A~", "A~"},
        {std::string(1, '\0'), " "},
        {"\x01\x7F", "\u263A\u2302"},
        {"\xE1\xC4\xDB", "\u00DF\u2500\u2588"},
        {"\x1B[2J", "\u2190[2J"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437Utf8(c.codes), c.utf8);
}

// Outside the screen the codes below 32 are controls: kept as such for a JSON writer to escape, or
// written as caret pairs; the other codes, 127 and 255 included, are still their glyphs.
TEST(Cp437, TextForOtherReaders) {
    const struct {
        std::string codes;
        std::string unicode;
        // A control's second character is its code plus 64, so 0x1B gives '[' (0x5B). The form
        // cannot be reversed, as a typed "^G" stays the same text as code 7.
        std::string caret;
    } cases[] = {
        {"N0CALL", "N0CALL", "N0CALL"},
        {"", "", ""},
        {std::string(1, '\0'), std::string(1, '\0'), "^@"},
        {"\x07\x09\x0A\x0D", "\x07\x09\x0A\x0D", "^G^I^J^M"},
        {"\x1B[2J", "\x1B[2J", "^[[2J"},
        {"\x1F\x20", "\x1F ", "^_ "},
        {"^G", "^G", "^G"},
        {"\x7F\x80\xFF", "\u2302\u00C7\u00A0", "\u2302\u00C7\u00A0"},
        {"\x9B"
         "31m",
         "\u00A2"
         "31m",
         "\u00A2"
         "31m"},
        {"\xC4\xDB", "\u2500\u2588", "\u2500\u2588"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        EXPECT_EQ(cp437Unicode(c.codes), c.unicode);
        EXPECT_EQ(cp437Caret(c.codes), c.caret);
    }
}

TEST(Cp437, CaretFormHasNoControlByteForAnyCode) {
    for (int value = 0; value <= 255; ++value) {
        const std::string text = cp437Caret(std::string(1, static_cast<char>(value)));
        SCOPED_TRACE(value);
        for (char byte : text) {
            // Without the cast, the bytes of multi-byte UTF-8 characters would be negative where
            // char is signed, and fail the comparison.
            EXPECT_GE(static_cast<unsigned char>(byte), 0x20u);
            EXPECT_NE(static_cast<unsigned char>(byte), 0x7Fu);
        }
        if (value >= 32) {
            EXPECT_EQ(text, cp437Utf8(code(value)));
        }
    }
}

// What a user typed, echoed in a message: whole printable characters as they are; every byte
// that could act on a terminal or is no part of a whole UTF-8 character as its escape.
TEST(ShownAsTyped, OnlyWholePrintableCharactersPassAsThey) {
    const struct {
        std::string typed;
        std::string shown;
    } cases[] = {
        {"plain ASCII ~", "plain ASCII ~"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xBB"},
        {"\x1B[2J\x07\t\n\x7F", "\\x1B[2J\\x07\\x09\\x0A\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B"
         "31m"},                       // a C1 control, eight-bit CSI
        {"\xFF\xFE", "\\xFF\\xFE"},    // never a lead byte
        {"A\xE2\x82", "A\\xE2\\x82"},  // a character cut short
        {"\xC0\xAF", "\\xC0\\xAF"},    // an overlong slash
        {"\x80x", "\\x80x"},           // a stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(shownAsTyped(c.typed), c.shown) << c.shown;
}

}  // namespace
}  // namespace vesk
