#include "analysis/script_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "model/cp437.hpp"

namespace vesk {
namespace {

using TextWriter = char* (*)(char* out, std::string_view codes);

std::string written(TextWriter writer, std::string_view codes) {
    std::vector<char> room(scriptTextRoom(codes.size()));
    const char* end = writer(room.data(), codes);
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

// Texts of every length up to three words with `code` at every place among plain letters, so that
// each code is met at the start, inside and at the end of a word and of the text's last word.
std::vector<std::string> textsHolding(char code) {
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 24; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i);
            text[at] = code;
            texts.push_back(text);
        }
    }
    return texts;
}

TEST(ScriptText, JsonTextIsWhatNlohmannWritesForTheGlyphsOfEveryCode) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        for (const std::string& codes : textsHolding(static_cast<char>(value))) {
            const std::string string = '"' + written(writeJsonText, codes) + '"';
            const nlohmann::json expected = cp437Unicode(codes);
            ASSERT_EQ(string, expected.dump()) << codes;
            ASSERT_EQ(nlohmann::json::parse(string), expected) << codes;
        }
    }
}

TEST(ScriptText, CaretTextIsTheCaretFormOfEveryCode) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(value);
        for (const std::string& codes : textsHolding(static_cast<char>(value))) {
            ASSERT_EQ(written(writeCaretText, codes), cp437Caret(codes)) << codes;
        }
    }
}

TEST(ScriptText, EscapesAndGlyphs) {
    const struct {
        std::string_view codes;
        std::string_view json;
        std::string_view caret;
    } cases[] = {
        {"", "", ""},
        {{"\0", 1}, "\\u0000", "^@"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r", "^H^I^J^L^M"},
        {"\x01\x0b\x1b\x1f", "\\u0001\\u000b\\u001b\\u001f", "^A^K^[^_"},
        {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/", "say \"hi\" \\o/"},
        {"\x7f\x80\xb3\xff", "⌂Ç│\u00A0", "⌂Ç│\u00A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codes);
        EXPECT_EQ(written(writeJsonText, c.codes), c.json);
        EXPECT_EQ(written(writeCaretText, c.codes), c.caret);
    }
}

// A field's text ends at its first NUL, wherever it falls among the words, or at the field's end.
TEST(ScriptText, AFieldEndsAtItsFirstNul) {
    for (std::size_t width = 1; width <= 24; ++width) {
        for (std::size_t nul = 0; nul <= width; ++nul) {
            SCOPED_TRACE(testing::Message() << width << " wide, NUL at " << nul);
            std::string field(width, 'x');
            for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>('A' + i);
            if (nul < width) field[nul] = '\0';
            if (nul + 1 < width) field[nul + 1] = '\n';
            const std::string text = field.substr(0, nul);
            EXPECT_EQ(written(writeJsonField, field), written(writeJsonText, text));
            EXPECT_EQ(written(writeCaretField, field), written(writeCaretText, text));
        }
    }
}

}  // namespace
}  // namespace vesk
