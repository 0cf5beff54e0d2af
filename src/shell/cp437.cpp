#include "shell/cp437.hpp"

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

static_assert(glyphs.size() == 256);
static_assert(asciiGlyphs.size() == 256);

}  // namespace

char32_t cp437Glyph(std::uint8_t code) {
    return glyphs[code];
}

char cp437Ascii(std::uint8_t code) {
    return asciiGlyphs[code];
}

}  // namespace vesk
