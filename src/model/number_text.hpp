// The two number forms of the screen: the standard form of a single-precision value (a blank or
// "-", then at most 7 significant digits) and the "###,###,###,###" picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// " 0", " 5", "-3", " .5", " 1.234568E+07": no trailing blank.
std::string numberText(float value);

// The decimal number at the start of a text, after blanks, tabs and line feeds.
float numberValue(std::string_view text);

// The value through a number picture of '#' and ',' positions: right-aligned in the field, or
// "%" and the whole text when it does not fit.
std::string pictureText(float value, std::string_view picture);

// A whole number with a comma between each group of three digits: "20,000".
std::string groupedDigits(std::uint64_t value);

}  // namespace vesk
