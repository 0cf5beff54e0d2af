/*
 * Takes one directory record apart into twelve named values and renders them for output. A record
 * read by position goes into the directory's own buffer, is decoded there and becomes the array;
 * both renderers work from that array alone, so the labelled lines and the JSON object carry the
 * same values in the same order. Texts stay in code page 437 until a renderer converts them, each
 * in its own way.
 */
#include "analysis/message_fields.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "model/cp437.hpp"

namespace vesk {

namespace {

// The longest names have 8 characters, so at least two spaces follow each; a name over 10 would be
// cut by the resize in messageLines.
constexpr std::size_t labelWidth = 10;

// The order is tied to the indices in messageFields: a name moved here without its value there
// would label the wrong field.
constexpr std::array<std::string_view, messageFieldCount> fieldNames{
    "position", "type",     "status", "number", "size", "date",
    "from",     "from_bbs", "at_bbs", "to",     "bid",  "title"};

void setNumber(FieldValue& field, std::int64_t value) {
    field.isNumber = true;
    field.number = value;
}

void setText(FieldValue& field, std::string_view value) {
    field.isNumber = false;
    field.text.assign(value);
}

// A one-byte field ends at its NUL like the longer ones, so a NUL there is an empty text.
void setCharacter(FieldValue& field, char value) {
    field.isNumber = false;
    field.text.assign(value == '\0' ? 0 : 1, value);
}

// The text of a field up to its NUL, as the detail panel shows it.
void setFieldText(FieldValue& field, const auto& source) {
    setText(field, extractField(0, fieldView(source)).text);
}

void appendNumber(std::string& text, std::int64_t value) {
    // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run
    // out of room and its error is not looked at.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), value).ptr;
    text.append(digits.begin(), end);
}

void appendShown(std::string& text, const FieldValue& field) {
    if (field.isNumber) {
        appendNumber(text, field.number);
    } else {
        appendCp437Caret(text, field.text);
    }
}

}  // namespace

MessageFields messageFields(std::int64_t position, const MessageRecord& record) {
    MessageFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].name = fieldNames[i];
    setNumber(fields[0], position);
    setCharacter(fields[1], record.type);
    setCharacter(fields[2], record.status);
    setNumber(fields[3], record.number);
    setNumber(fields[4], record.size);
    setText(fields[5], isoDateTime(record.date));
    setFieldText(fields[6], record.sender);
    setFieldText(fields[7], record.fromBbs);
    setFieldText(fields[8], record.atBbs);
    setFieldText(fields[9], record.recipient);
    setFieldText(fields[10], record.bid);
    setFieldText(fields[11], record.title);
    return fields;
}

std::optional<MessageFields> messageAt(MessageDirectory& directory, std::int64_t position) {
    // The upper bound keeps position + 1, the record's number, from overflowing.
    const bool inRange = position >= 1 && position < std::numeric_limits<std::int64_t>::max();
    if (!inRange || !readRecord(directory, position + 1)) return std::nullopt;
    return messageFields(position, decodeRecord(directory.buffer));
}

std::int64_t messagesNow(const MessageDirectory& directory) {
    // Record 1 is no message, so 5 whole records are 4 messages; a file without any record would
    // give -1 and counts as 0.
    return std::max<std::int64_t>(wholeRecords(directory) - 1, 0);
}

std::string messageLines(const MessageFields& fields) {
    std::string lines;
    for (const FieldValue& field : fields) {
        std::string label{field.name};
        label.resize(labelWidth, ' ');
        lines += label;
        appendShown(lines, field);
        lines += '\n';
    }
    return lines;
}

nlohmann::ordered_json messageObject(const MessageFields& fields) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const FieldValue& field : fields) {
        if (field.isNumber) {
            object[std::string{field.name}] = field.number;
        } else {
            object[std::string{field.name}] = cp437Unicode(field.text);
        }
    }
    return object;
}

}  // namespace vesk
