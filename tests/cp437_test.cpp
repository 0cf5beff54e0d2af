#include "model/cp437.hpp"

#include <gtest/gtest.h>

#include <set>

namespace vesk {
namespace {

std::uint8_t code(int value) {
    return static_cast<std::uint8_t>(value);
}

bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

TEST(Cp437, EveryCodeHasItsOwnGlyph) {
    std::set<char32_t> seen;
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

}  // namespace
}  // namespace vesk
