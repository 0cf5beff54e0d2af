#include "program/list_lines.hpp"

namespace vesk {

void appendListLine(ListLines& lines, std::int64_t position, RecordBytes bytes) {
    fillMessageFields(lines.fields, position, decodeRecord(bytes));
    if (lines.json) {
        appendMessageJsonLine(lines.writer, lines.fields);
    } else {
        appendMessageRow(gatheredText(lines), lines.fields);
    }
}

}  // namespace vesk
