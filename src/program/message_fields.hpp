// One message as a script sees it: its fields in a fixed order under fixed names, as a line of
// tab-separated values, as labelled lines, or as a JSON object with the names as keys.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "directory/message_directory.hpp"

namespace vesk {

// A field's value: a number, or text in code page 437 (for the date, its ISO 8601 form).
struct FieldValue {
    std::string_view name;
    bool isNumber = false;
    std::int64_t number = 0;
    std::string text;
};

inline constexpr std::size_t messageFieldCount = 12;
using MessageFields = std::array<FieldValue, messageFieldCount>;

// `position` is the message's place in the directory as the browser counts it: 1 for record 2.
MessageFields messageFields(std::int64_t position, const MessageRecord& record);

// The fields separated by tabs, without the line end. Control codes in texts are caret pairs, so
// a text never splits its line or its column.
std::string messageRow(const MessageFields& fields);
// One "name  value" line for each field, every line ending in a line feed.
std::string messageLines(const MessageFields& fields);
// Numbers as numbers, texts as strings; nlohmann's writer escapes the control codes.
nlohmann::ordered_json messageObject(const MessageFields& fields);

// Messages one after the other as JSON lines, through one object whose keys are made once and
// whose values are refilled in place: a line of a long list costs little more than its escaping.
struct MessageJsonWriter {
    nlohmann::ordered_json object;
};
// The message's object, written in one line without its line end.
std::string messageJsonLine(MessageJsonWriter& writer, const MessageFields& fields);

}  // namespace vesk
