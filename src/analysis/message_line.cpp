#include "analysis/message_line.hpp"

#include <charconv>
#include <cstring>

#include "analysis/script_text.hpp"
#include "directory/field_text.hpp"

namespace vesk {

namespace {

// The codes of every text of a message: type, status and the six text fields.
constexpr std::size_t textCodes = 2 + MessageRecord{}.fromBbs.size() +
                                  MessageRecord{}.atBbs.size() + MessageRecord{}.sender.size() +
                                  MessageRecord{}.recipient.size() + MessageRecord{}.bid.size() +
                                  MessageRecord{}.title.size();
// A line's four numbers at their longest ("-9223372036854775808"), its date, and its keys or tabs
// with their quotation marks, all with room to spare.
constexpr std::size_t numberDigits = 20;
constexpr std::size_t fixedBytes = 4 * numberDigits + isoDateTimeLength + 160;
constexpr std::size_t lineMost = scriptTextRoom(textCodes) + fixedBytes;

// Room for a line of `lead` and the fields; the buffer grows only for a longer lead than before.
char* lineRoom(LineBuffer& buffer, std::size_t lead) {
    const std::size_t needed = buffer.used + lead + lineMost;
    if (buffer.bytes.size() < needed) buffer.bytes.resize(needed);
    return buffer.bytes.data() + buffer.used;
}

void endLine(LineBuffer& buffer, char* end) {
    *end++ = '\n';
    buffer.used = static_cast<std::size_t>(end - buffer.bytes.data());
}

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* putNumber(char* out, std::int64_t value) {
    return std::to_chars(out, out + numberDigits, value).ptr;
}

// The text of a field up to its NUL, as the detail panel shows it.
std::string_view fieldText(const auto& field) {
    return extractField(0, fieldView(field)).text;
}

using TextForm = char* (*)(char* out, std::string_view codes);

// The fields in their order, each behind its separator: `separators[i]` comes before field i and
// after the last field comes `separators[12]`. A text separator ends in the text's opening.
template <TextForm form>
char* putFields(char* out, const std::string_view (&separators)[13], IsoDateTimes& dates,
                std::int64_t position, const MessageRecord& record) {
    out = putNumber(put(out, separators[0]), position);
    out = form(put(out, separators[1]), {&record.type, 1});
    out = form(put(out, separators[2]), {&record.status, 1});
    out = putNumber(put(out, separators[3]), record.number);
    out = putNumber(put(out, separators[4]), record.size);
    out = put(put(out, separators[5]), isoDateTime(dates, record.date));
    out = form(put(out, separators[6]), fieldText(record.sender));
    out = form(put(out, separators[7]), fieldText(record.fromBbs));
    out = form(put(out, separators[8]), fieldText(record.atBbs));
    out = form(put(out, separators[9]), fieldText(record.recipient));
    out = form(put(out, separators[10]), fieldText(record.bid));
    out = form(put(out, separators[11]), fieldText(record.title));
    return put(out, separators[12]);
}

constexpr std::string_view rowSeparators[13]{"",   "\t", "\t", "\t", "\t", "\t", "\t",
                                             "\t", "\t", "\t", "\t", "\t", ""};

// The keys of the fields, each with what closes the value before it.
constexpr std::string_view jsonSeparators[13]{"\"position\":",
                                              ",\"type\":\"",
                                              "\",\"status\":\"",
                                              "\",\"number\":",
                                              ",\"size\":",
                                              ",\"date\":\"",
                                              "\",\"from\":\"",
                                              "\",\"from_bbs\":\"",
                                              "\",\"at_bbs\":\"",
                                              "\",\"to\":\"",
                                              "\",\"bid\":\"",
                                              "\",\"title\":\"",
                                              "\"}"};

}  // namespace

LineBuffer lineBuffer(std::size_t chunk) {
    LineBuffer buffer;
    buffer.bytes.resize(chunk + lineMost);
    return buffer;
}

std::string_view bufferedLines(const LineBuffer& buffer) {
    return {buffer.bytes.data(), buffer.used};
}

void clearLines(LineBuffer& buffer) {
    buffer.used = 0;
}

void appendRowLine(ListLines& lines, std::int64_t position, const MessageRecord& record,
                   std::string_view lead) {
    char* out = lineRoom(lines.buffer, lead.size() + 1);
    if (!lead.empty()) out = put(put(out, lead), "\t");
    endLine(lines.buffer,
            putFields<writeCaretText>(out, rowSeparators, lines.dates, position, record));
}

void appendJsonLine(ListLines& lines, std::int64_t position, const MessageRecord& record,
                    std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    endLine(lines.buffer,
            putFields<writeJsonText>(out, jsonSeparators, lines.dates, position, record));
}

}  // namespace vesk
