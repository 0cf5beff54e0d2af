#include "analysis/message_line.hpp"

#include <array>
#include <bit>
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

// "00" to "99": a number is written two digits at a time.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr std::array<std::uint64_t, 20> powersOfTen = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// From the bits the number takes: 1233 / 4096 is just over log10(2). Zero has one digit, as one.
template <typename Unsigned>
std::size_t digitCount(Unsigned value) {
    const Unsigned counted = value | 1U;
    const auto guess = static_cast<std::size_t>(std::bit_width(counted)) * 1233 >> 12;
    return guess + 1 - (counted < powersOfTen[guess] ? 1 : 0);
}

// The digits go backwards from the number's end, two at a time.
template <typename Unsigned>
char* putDigits(char* out, Unsigned magnitude) {
    char* const end = out + digitCount(magnitude);
    char* start = end;
    for (; magnitude >= 100; magnitude /= 100) {
        start -= 2;
        std::memcpy(start, &digitPairs[2 * (magnitude % 100)], 2);
    }
    if (magnitude >= 10) {
        std::memcpy(start - 2, &digitPairs[2 * magnitude], 2);
    } else {
        start[-1] = static_cast<char>('0' + magnitude);
    }
    return end;
}

constexpr std::uint32_t eightDigitsEnd = 100'000'000;

// The eight digits of a number below 100,000,000, leading zeros included, one a byte from the
// first: halves of four digits, then pairs, then digits, the lanes of the word worked out side by
// side. x * 10486 >> 20 is x / 100 below 43,699, and x * 103 >> 10 is x / 10 below 179.
std::uint64_t eightDigits(std::uint32_t value) {
    const std::uint64_t halves = value / 10000 | std::uint64_t{value % 10000} << 32;
    const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007FULL;
    const std::uint64_t pairs = hundreds | (halves - 100 * hundreds) << 16;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000FULL;
    return tens | (pairs - 10 * tens) << 8;
}

// Without a branch on the number's length, which varies from line to line. Where the next field
// starts is known from the length alone, well before the digits are.
char* putShortNumber(char* out, std::uint32_t value) {
    const std::size_t length = digitCount(value);
    const std::uint64_t text = (eightDigits(value) >> (8 * (8 - length))) + 0x3030303030303030ULL;
    std::memcpy(out, &text, sizeof text);
    return out + length;
}

char* putNumber(char* out, std::int64_t value) {
    if (value < 0) *out++ = '-';
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) magnitude = 0 - magnitude;
    if (std::endian::native == std::endian::little && magnitude < eightDigitsEnd) {
        return putShortNumber(out, static_cast<std::uint32_t>(magnitude));
    }
    return putDigits(out, magnitude);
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
    out = put(put(out, separators[5]), isoDateTime(dates, int32At(record, recordPlace::date)));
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
