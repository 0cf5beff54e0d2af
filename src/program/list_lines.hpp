// The lines of --list, which --follow writes too: one message a line, as a row of tab-separated
// fields or as a JSON object, gathered in one text that the caller writes out and empties.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/message_fields.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

// The lines go out in writes of about this size: one write per line would cost more than the
// line.
inline constexpr std::size_t listChunk = 1024 * 1024;

struct ListLines {
    explicit ListLines(bool asJson) : json(asJson) {}
    bool json;
    MessageJsonWriter writer;  // writer.text holds the lines gathered so far
    MessageFields fields;
};

inline std::string& gatheredText(ListLines& lines) {
    return lines.writer.text;
}

// Appends the message's line, without its line end.
void appendListLine(ListLines& lines, const MessageFields& fields);
// The same for the message at `position` (1 for record 2) with these bytes.
void appendListLine(ListLines& lines, std::int64_t position, RecordBytes bytes);

}  // namespace vesk
