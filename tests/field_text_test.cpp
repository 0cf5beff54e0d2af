// Taking the text out of a fixed-width field: up to the first NUL, the end of the field, or 81
// characters, whichever comes first.
#include "directory/field_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

using namespace std::string_literals;

TEST(ExtractField, StopsAtNulEndOrLimit) {
    // Exactly 81 characters fits whole, while the 100-character string has to be cut to its first
    // 81.
    const std::string title81(81, 'T');
    const std::string longer(100, 'L');
    const struct {
        const char* name;
        // May equal or exceed the source length; the expected text is then empty.
        int start;
        // Rows with an embedded NUL need the s suffix, since a plain literal would end at that
        // NUL.
        std::string source;
        std::string text;
        // In each row this is start + text length + 1, whether or not a NUL ended the text: 3 + 3
        // + 1 = 7 for "DEF", and 10 + 0 + 1 = 11 past the end.
        int position;
    } cases[] = {
        {"NUL first", 0, "\0N0CALL"s, "", 1},
        {"atBbs EU", 0, "EU\0WW.NOAM"s + std::string(31, '\0'), "EU", 3},
        {"printable leftovers", 0, "AB\0CDEF"s, "AB", 3},
        {"seven characters, no NUL", 0, "N0CALL7", "N0CALL7", 8},
        {"81-character title", 0, title81, title81, 82},
        {"start at 81", 81, title81, "", 82},
        {"longer than the limit", 0, longer, longer.substr(0, 81), 82},
        {"from the middle", 3, "ABCDEF\0X"s, "DEF", 7},
        {"start at the end", 7, "N0CALL7", "", 8},
        {"start past the end", 10, "N0CALL7", "", 11},
        {"empty source", 0, "", "", 1},
        {"recipient head", 0, "N0CALL", "N0CALL", 7},
        {"recipient head, NUL fourth", 0, "ALL\0XY"s, "ALL", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FieldText field = extractField(c.start, c.source);
        EXPECT_EQ(field.text, c.text);
        EXPECT_EQ(field.position, c.position);
    }
}

TEST(ExtractField, TheTextIsAViewIntoTheSource) {
    const std::string source = "N0BBS.#NCA\0leftover"s;
    const FieldText field = extractField(2, source);
    // Comparing addresses rules out a copy, which the text comparison alone would accept.
    EXPECT_EQ(field.text.data(), source.data() + 2);
    EXPECT_EQ(field.text, "BBS.#NCA");
}

}  // namespace
}  // namespace vesk
