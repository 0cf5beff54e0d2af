/*
 * Adds a message's line to the gathered text in the form lines.json chooses; the overload for raw
 * bytes first decodes them into the reused lines.fields.
 */
#include "program/list_lines.hpp"

namespace vesk {

void appendListLine(ListLines& lines, const MessageFields& fields) {
    if (lines.json) {
        appendMessageJsonLine(lines.writer, fields);
    } else {
        appendMessageRow(gatheredText(lines), fields);
    }
}

void appendListLine(ListLines& lines, std::int64_t position, RecordBytes bytes) {
    fillMessageFields(lines.fields, position, decodeRecord(bytes));
    appendListLine(lines, lines.fields);
}

}  // namespace vesk
