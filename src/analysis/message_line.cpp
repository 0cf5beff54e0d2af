#include "analysis/message_line.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "analysis/script_text.hpp"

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

// The standard library's, which measured as fast as any of our own on a list's numbers.
char* putNumber(char* out, std::int64_t value) {
    return std::to_chars(out, out + numberDigits, value).ptr;
}

// A line's separators: `separators[i]` comes before field i and after the last field comes
// `separators[12]`. A text separator ends in the text's opening.
using Separators = std::array<std::string_view, 13>;

// A text field behind its separator, from its place in the record.
template <typename Form, FieldPlace place>
char* putText(char* out, std::string_view separator, RecordBytes record) {
    return Form::template text<place.width>(put(out, separator), record.data() + place.offset);
}

// The fields in their order, each text up to its NUL (the type and status too, one-code fields),
// each behind its separator. The separators and the widths are constants, so that each goes over
// as a copy of its fixed size.
template <typename Form>
char* putFields(char* out, IsoDateTimes& dates, std::int64_t position, RecordBytes record) {
    constexpr const Separators& separators = Form::separators;
    out = putNumber(put(out, separators[0]), position);
    out = putText<Form, recordPlace::type>(out, separators[1], record);
    out = putText<Form, recordPlace::status>(out, separators[2], record);
    out = putNumber(put(out, separators[3]), int32At(record, recordPlace::number));
    out = putNumber(put(out, separators[4]), int32At(record, recordPlace::size));
    out = writeIsoDateTime(put(out, separators[5]), dates, int32At(record, recordPlace::date));
    out = putText<Form, recordPlace::sender>(out, separators[6], record);
    out = putText<Form, recordPlace::fromBbs>(out, separators[7], record);
    out = putText<Form, recordPlace::atBbs>(out, separators[8], record);
    out = putText<Form, recordPlace::recipient>(out, separators[9], record);
    out = putText<Form, recordPlace::bid>(out, separators[10], record);
    out = putText<Form, recordPlace::title>(out, separators[11], record);
    return put(out, separators[12]);
}

struct RowForm {
    static constexpr Separators separators{"",   "\t", "\t", "\t", "\t", "\t", "\t",
                                           "\t", "\t", "\t", "\t", "\t", ""};
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeCaretField<width>(out, field);
    }
};

// The keys of the fields, each with what closes the value before it.
struct JsonForm {
    static constexpr Separators separators{"\"position\":",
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
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeJsonField<width>(out, field);
    }
};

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

void appendRowLine(ListLines& lines, std::int64_t position, RecordBytes record,
                   std::string_view lead) {
    char* out = lineRoom(lines.buffer, lead.size() + 1);
    if (!lead.empty()) out = put(put(out, lead), "\t");
    endLine(lines.buffer, putFields<RowForm>(out, lines.dates, position, record));
}

void appendJsonLine(ListLines& lines, std::int64_t position, RecordBytes record,
                    std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    endLine(lines.buffer, putFields<JsonForm>(out, lines.dates, position, record));
}

}  // namespace vesk
