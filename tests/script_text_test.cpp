#include "output/script_text.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/cp437.hpp"

namespace vesk {
namespace {

enum class Form { json, caret };

// What lies beyond a field in the words or vectors that cover it: plain letters, which either form
// would copy as they are if a byte beyond the field's width were ever taken for part of its text.
constexpr std::string_view beyond = "ZYXWVUTSRQPONMLK";

// The field's codes (`field` holds `width` of them) with the rest of its last word beyond it.
template <std::size_t width>
std::string written(Form form, std::string_view field) {
    std::string bytes{field.substr(0, width)};
    bytes.resize(width, '\0');
    bytes += beyond;
    std::vector<char> room(scriptTextRoom(width));
    const char* end = form == Form::json ? writeJsonField<width>(room.data(), bytes.data())
                                         : writeCaretField<width>(room.data(), bytes.data());
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

// `check` for every width from 1 to three words, as a constant of its type.
template <typename Check, std::size_t... widths>
void forWidths(Check check, std::index_sequence<widths...>) {
    (check(std::integral_constant<std::size_t, widths + 1>{}), ...);
}
template <typename Check>
void forEveryWidth(Check check) {
    forWidths(check, std::make_index_sequence<24>{});
}

// A field of `width` plain letters with `code` at `at`, so that each code is met at the start,
// inside and at the end of a word and of the field's last word.
std::string fieldHolding(std::size_t width, std::size_t at, char code) {
    std::string field(width, 'a');
    for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>('a' + i);
    field[at] = code;
    return field;
}

// What a NUL leaves of the field: the codes before it.
std::string textOf(const std::string& field) {
    return field.substr(0, field.find('\0'));
}

TEST(ScriptText, JsonTextIsWhatNlohmannWritesForTheGlyphsOfEveryCodeAtEveryPlace) {
    forEveryWidth([](auto width) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t at = 0; at < width; ++at) {
                const std::string field = fieldHolding(width, at, static_cast<char>(value));
                const std::string string = '"' + written<width>(Form::json, field) + '"';
                const nlohmann::json expected = cp437Unicode(textOf(field));
                ASSERT_EQ(string, expected.dump()) << width << " wide, " << value << " at " << at;
                ASSERT_EQ(nlohmann::json::parse(string), expected) << field;
            }
        }
    });
}

TEST(ScriptText, CaretTextIsTheCaretFormOfEveryCodeAtEveryPlace) {
    forEveryWidth([](auto width) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t at = 0; at < width; ++at) {
                const std::string field = fieldHolding(width, at, static_cast<char>(value));
                ASSERT_EQ(written<width>(Form::caret, field), cp437Caret(textOf(field)))
                    << width << " wide, " << value << " at " << at;
            }
        }
    });
}

TEST(ScriptText, EscapesAndGlyphs) {
    const struct {
        std::string_view codes;
        std::string_view json;
        std::string_view caret;
    } cases[] = {
        {"", "", ""},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r", "^H^I^J^L^M"},
        {"\x01\x0b\x1b\x1f", "\\u0001\\u000b\\u001b\\u001f", "^A^K^[^_"},
        {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/", "say \"hi\" \\o/"},
        {"\x7f\x80\xb3\xff", "⌂Ç│\u00A0", "⌂Ç│\u00A0"},
        {"\xc9\xcd\xbb ok \x01 and on", "╔═╗ ok \\u0001 and on", "╔═╗ ok ^A and on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        EXPECT_EQ(written<24>(Form::json, c.codes), c.json);
        EXPECT_EQ(written<24>(Form::caret, c.codes), c.caret);
    }
}

// A field's text ends at its first NUL, wherever it falls among the words, or at the field's end,
// whatever follows either.
TEST(ScriptText, AFieldEndsAtItsFirstNulOrItsWidth) {
    forEveryWidth([](auto width) {
        for (std::size_t nul = 0; nul <= width; ++nul) {
            SCOPED_TRACE(testing::Message() << width << " wide, NUL at " << nul);
            std::string field(width, 'x');
            for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>('A' + i);
            if (nul < width) field[nul] = '\0';
            if (nul + 1 < width) field[nul + 1] = '\n';
            const std::string text = field.substr(0, nul);
            EXPECT_EQ(written<width>(Form::json, field), cp437Unicode(text));
            EXPECT_EQ(written<width>(Form::caret, field), cp437Caret(text));
        }
    });
}

}  // namespace
}  // namespace vesk
