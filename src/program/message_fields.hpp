// One message as a script sees it on its own: its fields in a fixed order under fixed names, as
// labelled lines or as a JSON object with the names as keys. (A list writes its lines straight
// from the records: analysis/message_line.hpp.)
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

// One "name  value" line for each field, every line ending in a line feed.
std::string messageLines(const MessageFields& fields);
// Numbers as numbers, texts as strings; nlohmann's writer escapes the control codes.
nlohmann::ordered_json messageObject(const MessageFields& fields);

}  // namespace vesk
