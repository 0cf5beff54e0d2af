// One message as a script sees it: its fields in a fixed order under fixed names, as a line of
// tab-separated values, as labelled lines, or as a JSON object with the names as keys.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "directory/message_directory.hpp"
#include "directory/message_pass.hpp"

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
// The same, refilling the texts of `fields` in place: a long list reuses their storage.
void fillMessageFields(MessageFields& fields, std::int64_t position, const MessageRecord& record);

// Every message of the directory as it is now, in order, up to the first short read: `each(fields)`
// is given each message's fields, refilled in place, and returns whether the pass goes on.
template <typename Each>
void passMessageFields(MessageDirectory& directory, Each each) {
    MessageFields fields;
    passMessages(
        directory, [](std::int64_t) {},
        [&](std::int64_t currentRecord, RecordBytes bytes) {
            fillMessageFields(fields, currentRecord - 1, decodeRecord(bytes));
            return each(fields);
        });
}

// Message `position` as the file holds it now, or nothing when the directory holds no such message.
std::optional<MessageFields> messageAt(MessageDirectory& directory, std::int64_t position);
// How many whole messages the directory holds at this moment.
std::int64_t messagesNow(const MessageDirectory& directory);

// The fields separated by tabs, without the line end. Control codes in texts are caret pairs, so
// a text never splits its line or its column.
std::string messageRow(const MessageFields& fields);
void appendMessageRow(std::string& text, const MessageFields& fields);
// One "name  value" line for each field, every line ending in a line feed.
std::string messageLines(const MessageFields& fields);
// Numbers as numbers, texts as strings; nlohmann's writer escapes the control codes.
nlohmann::ordered_json messageObject(const MessageFields& fields);

// Messages one after the other as JSON lines, the same bytes as messageObject(fields).dump(). The
// keys are written by nlohmann's serializer once, when the writer is made; each value is written
// by the same serializer straight into `text`, which a long list drains and reuses: no key is
// escaped again and no object is built for a line.
struct MessageJsonWriter {
    using Json = nlohmann::ordered_json;
    using Serializer = nlohmann::detail::serializer<Json>;

    MessageJsonWriter();
    MessageJsonWriter(const MessageJsonWriter&) = delete;
    MessageJsonWriter& operator=(const MessageJsonWriter&) = delete;

    std::string text;
    Serializer serializer;
    // What comes before each value: the object's opening or a comma, the key, the colon.
    std::array<std::string, messageFieldCount> keyParts;
    Json number = 0;
    Json string = "";
};
// Appends the message's object in one line, without its line end, to `writer.text`.
void appendMessageJsonLine(MessageJsonWriter& writer, const MessageFields& fields);
// The same line on its own.
std::string messageJsonLine(MessageJsonWriter& writer, const MessageFields& fields);

}  // namespace vesk
