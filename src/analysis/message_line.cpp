#include "analysis/message_line.hpp"

#include <array>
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

// "00" to "99": a number is written two digits at a time.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The digits go backwards into the first half of `digits`, ending in its middle, and then over as
// one copy of fixed size, of which only the digits count.
char* putNumber(char* out, std::int64_t value) {
    if (value < 0) *out++ = '-';
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) magnitude = 0 - magnitude;
    std::array<char, 2 * numberDigits> digits{};
    char* const end = digits.data() + numberDigits;
    char* start = end;
    for (; magnitude >= 100; magnitude /= 100) {
        start -= 2;
        std::memcpy(start, &digitPairs[2 * (magnitude % 100)], 2);
    }
    if (magnitude >= 10) {
        start -= 2;
        std::memcpy(start, &digitPairs[2 * magnitude], 2);
    } else {
        *--start = static_cast<char>('0' + magnitude);
    }
    std::memcpy(out, start, numberDigits);
    return out + (end - start);
}

using TextForm = char* (*)(char* out, std::string_view codes);

// The fields in their order, each text up to its NUL (the type and status too, one-code fields),
// each behind its separator: `separators[i]` comes before field i and after the last field comes
// `separators[12]`. A text separator ends in the text's opening.
template <TextForm fieldForm>
char* putFields(char* out, const std::string_view (&separators)[13], IsoDateTimes& dates,
                std::int64_t position, const MessageRecord& record) {
    out = putNumber(put(out, separators[0]), position);
    out = fieldForm(put(out, separators[1]), {&record.type, 1});
    out = fieldForm(put(out, separators[2]), {&record.status, 1});
    out = putNumber(put(out, separators[3]), record.number);
    out = putNumber(put(out, separators[4]), record.size);
    out = put(put(out, separators[5]), isoDateTime(dates, record.date));
    out = fieldForm(put(out, separators[6]), fieldView(record.sender));
    out = fieldForm(put(out, separators[7]), fieldView(record.fromBbs));
    out = fieldForm(put(out, separators[8]), fieldView(record.atBbs));
    out = fieldForm(put(out, separators[9]), fieldView(record.recipient));
    out = fieldForm(put(out, separators[10]), fieldView(record.bid));
    out = fieldForm(put(out, separators[11]), fieldView(record.title));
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
            putFields<writeCaretField>(out, rowSeparators, lines.dates, position, record));
}

void appendJsonLine(ListLines& lines, std::int64_t position, const MessageRecord& record,
                    std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    endLine(lines.buffer,
            putFields<writeJsonField>(out, jsonSeparators, lines.dates, position, record));
}

}  // namespace vesk
