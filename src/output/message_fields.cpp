/*
 * Turns one message record into an array of named values, indexed by the list's column table, and
 * writes that array as padded label lines or as a JSON object. messageAt reads a record into the
 * directory's buffer, decodes it and passes it to messageFields. The fields own copies of their
 * texts, so a later read into that buffer leaves them as they were.
 */
#include "output/message_fields.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "model/cp437.hpp"

namespace vesk {

namespace {

// Two more than the eight letters of "position" and "from_bbs", so a gap stays before the value.
constexpr std::size_t labelWidth = 10;

// A column of the list's table, by its name; a name it does not have does not compile.
consteval std::size_t column(std::string_view name) {
    const std::size_t index = columnIndex(name);
    // columnIndex gives the table's size for a name it does not find, and a throw reached in
    // constant evaluation is a compile error.
    if (index == lineColumns.size()) throw "no such column";
    return index;
}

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
    // The longest value, "-9223372036854775808", has 20 characters, so to_chars always has room
    // and its error code needs no check.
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
    // Every name comes from the table at its own index, so the order of the setters below does not
    // affect the order of the output.
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i].name = lineColumns[i].name;
    setNumber(fields[column("position")], position);
    setCharacter(fields[column("type")], record.type);
    setCharacter(fields[column("status")], record.status);
    setNumber(fields[column("number")], record.number);
    setNumber(fields[column("size")], record.size);
    setText(fields[column("date")], isoDateTime(record.date));
    setFieldText(fields[column("from")], record.sender);
    setFieldText(fields[column("from_bbs")], record.fromBbs);
    setFieldText(fields[column("at_bbs")], record.atBbs);
    setFieldText(fields[column("to")], record.recipient);
    setFieldText(fields[column("bid")], record.bid);
    setFieldText(fields[column("title")], record.title);
    return fields;
}

std::optional<MessageFields> messageAt(MessageDirectory& directory, std::int64_t position) {
    // Position 1 is record 2, so 0 would reach record 1, which is no message. The upper bound
    // keeps position + 1 from overflowing.
    const bool inRange = position >= 1 && position < std::numeric_limits<std::int64_t>::max();
    // The read has to succeed before the next line, which decodes what it left in
    // directory.buffer.
    if (!inRange || !readRecord(directory, position + 1)) return std::nullopt;
    return messageFields(position, decodeRecord(directory.buffer));
}

std::int64_t messagesNow(const MessageDirectory& directory) {
    // The first record is not counted: 141 whole records are 140 messages. With no records the
    // difference is -1, which is raised to 0.
    return std::max<std::int64_t>(wholeRecords(directory) - 1, 0);
}

std::string messageLines(const MessageFields& fields) {
    std::string lines;
    for (const FieldValue& field : fields) {
        std::string label{field.name};
        // resize pads a short name with spaces, but would cut one longer than labelWidth.
        label.resize(labelWidth, ' ');
        lines += label;
        appendShown(lines, field);
        lines += '\n';
    }
    return lines;
}

std::string messageJson(const MessageFields& fields) {
    // The ordered type keeps the keys as they are inserted, in column order; the plain json type
    // would sort them by name.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const FieldValue& field : fields) {
        if (field.isNumber) {
            object[std::string{field.name}] = field.number;
        } else {
            object[std::string{field.name}] = cp437Unicode(field.text);
        }
    }
    return object.dump();
}

}  // namespace vesk
