// One message as a script sees it on its own: its fields in a fixed order under fixed names, as
// labelled lines or as a JSON object with the names as keys: the columns of a list's line
// (output/message_line.hpp), which writes its lines straight from the records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "directory/message_directory.hpp"
#include "output/message_line.hpp"

namespace vesk {

// A field's value: a number, or text in code page 437 (for the date, its ISO 8601 form).
struct FieldValue {
    std::string_view name;
    bool isNumber = false;
    std::int64_t number = 0;
    std::string text;
};

inline constexpr std::size_t messageFieldCount = lineColumns.size();
using MessageFields = std::array<FieldValue, messageFieldCount>;

// `position` is the message's place in the directory as the browser counts it: 1 for record 2.
MessageFields messageFields(std::int64_t position, const MessageRecord& record);

// Message `position` as the file holds it now, or nothing when the directory holds no such message.
std::optional<MessageFields> messageAt(MessageDirectory& directory, std::int64_t position);
// How many whole messages the directory holds at this moment.
std::int64_t messagesNow(const MessageDirectory& directory);

// One "name  value" line for each field, every line ending in a line feed.
std::string messageLines(const MessageFields& fields);
// One JSON object, without a line feed: numbers as numbers, texts as strings, written by
// nlohmann's writer, which escapes the control codes.
std::string messageJson(const MessageFields& fields);

}  // namespace vesk
