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

// The fields in their order, each text up to its NUL (the type and status too, one-code fields),
// each behind its separator. The separators and the widths are constants, so that each goes over
// as a copy of its fixed size.
template <typename Form>
char* putFields(char* out, IsoDateTimes& dates, std::int64_t position, RecordBytes record) {
    constexpr const Separators& separators = Form::separators;
    const char* const bytes = record.data();
    out = putNumber(put(out, separators[0]), position);
    out = Form::template text<recordPlace::type.width>(put(out, separators[1]),
                                                       bytes + recordPlace::type.offset);
    out = Form::template text<recordPlace::status.width>(put(out, separators[2]),
                                                         bytes + recordPlace::status.offset);
    out = putNumber(put(out, separators[3]), int32At(record, recordPlace::number));
    out = putNumber(put(out, separators[4]), int32At(record, recordPlace::size));
    out = writeIsoDateTime(put(out, separators[5]), dates, int32At(record, recordPlace::date));
    out = Form::template text<recordPlace::sender.width>(put(out, separators[6]),
                                                         bytes + recordPlace::sender.offset);
    out = Form::template text<recordPlace::fromBbs.width>(put(out, separators[7]),
                                                          bytes + recordPlace::fromBbs.offset);
    out = Form::template text<recordPlace::atBbs.width>(put(out, separators[8]),
                                                        bytes + recordPlace::atBbs.offset);
    out = Form::template text<recordPlace::recipient.width>(put(out, separators[9]),
                                                            bytes + recordPlace::recipient.offset);
    out = Form::template text<recordPlace::bid.width>(put(out, separators[10]),
                                                      bytes + recordPlace::bid.offset);
    out = Form::template text<recordPlace::title.width>(put(out, separators[11]),
                                                        bytes + recordPlace::title.offset);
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
