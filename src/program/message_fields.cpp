/*
 * Turns one decoded record into an array of named values, and that array into a tab-separated row,
 * labelled lines or JSON. Every form walks the same array, so the order set in messageFields is
 * also the order of columns, lines and keys. Field texts stay in code page 437 until they are
 * written: in caret form for plain text, in Unicode for JSON.
 */
#include "program/message_fields.hpp"

#include "directory/date_conversion.hpp"
#include "directory/field_text.hpp"
#include "model/cp437.hpp"

namespace vesk {

namespace {

constexpr std::size_t labelWidth = 10;

FieldValue number(std::string_view name, std::int64_t value) {
    return {name, true, value, {}};
}

// The name is only viewed, so it must outlive the field, as the literals here do; the value is
// copied.
FieldValue text(std::string_view name, std::string_view value) {
    return {name, false, 0, std::string{value}};
}

// The text of a field up to its NUL, as the detail panel shows it.
FieldValue fieldText(std::string_view name, const auto& field) {
    return text(name, extractField(0, fieldView(field)).text);
}

std::string shown(const FieldValue& field) {
    return field.isNumber ? std::to_string(field.number) : cp437Caret(field.text);
}

}  // namespace

MessageFields messageFields(std::int64_t position, const MessageRecord& record) {
    return {{
        number("position", position),
        text("type", std::string_view{&record.type, 1}),
        text("status", std::string_view{&record.status, 1}),
        number("number", record.number),
        number("size", record.size),
        text("date", isoDateTime(record.date)),
        fieldText("from", record.sender),
        fieldText("from_bbs", record.fromBbs),
        fieldText("at_bbs", record.atBbs),
        fieldText("to", record.recipient),
        fieldText("bid", record.bid),
        fieldText("title", record.title),
    }};
}

std::string messageRow(const MessageFields& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += '\t';
        row += shown(fields[i]);
    }
    return row;
}

std::string messageLines(const MessageFields& fields) {
    std::string lines;
    for (const FieldValue& field : fields) {
        std::string label{field.name};
        // Pads the name to ten columns: "position", eight letters, gets two blanks. A name longer
        // than ten would be cut.
        label.resize(labelWidth, ' ');
        lines += label + shown(field) + "\n";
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

// The first call builds the object; later calls overwrite its values in place, walking object and
// fields side by side. This works because ordered_json keeps insertion order, so one writer must
// get fields of the same order and kinds on every call: get_ref throws when the stored kind
// differs.
std::string messageJsonLine(MessageJsonWriter& writer, const MessageFields& fields) {
    if (writer.object.empty()) {
        writer.object = messageObject(fields);
        return writer.object.dump();
    }
    auto value = writer.object.begin();
    for (const FieldValue& field : fields) {
        if (field.isNumber) {
            value->get_ref<std::int64_t&>() = field.number;
        } else {
            std::string& text = value->get_ref<std::string&>();
            text.clear();
            appendCp437Unicode(text, field.text);
        }
        ++value;
    }
    return writer.object.dump();
}

}  // namespace vesk
