#include "output/message_line.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "model/decimal_digits.hpp"
#include "output/script_text.hpp"

namespace vesk {

namespace {

// The codes of every text of a message: type, status and the six text fields.
constexpr std::size_t textCodes = 2 + MessageRecord{}.fromBbs.size() +
                                  MessageRecord{}.atBbs.size() + MessageRecord{}.sender.size() +
                                  MessageRecord{}.recipient.size() + MessageRecord{}.bid.size() +
                                  MessageRecord{}.title.size();
// A line's four numbers at their longest ("-9223372036854775808"), its date, and its keys or tabs
// with their quotation marks, all with room to spare.
constexpr std::size_t numberDigits = decimalRoom;
constexpr std::size_t fixedBytes = 4 * numberDigits + isoDateTimeLength + 160;
constexpr std::size_t lineMost = scriptTextRoom(textCodes) + fixedBytes;

// Room for a line of `lead` and the fields; the buffer grows only for a longer lead than before.
[[gnu::always_inline]] inline char* lineRoom(LineBuffer& buffer, std::size_t lead) {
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
    return writeDecimal(out, value);
}

constexpr std::size_t columnCount = lineColumns.size();
constexpr std::size_t positionColumn = columnIndex("position");
constexpr std::size_t numberColumn = columnIndex("number");
static_assert(positionColumn < columnCount && numberColumn < columnCount);

// A line's separators: `separators[i]` comes before column i and after the last column comes
// `separators[columnCount]`. A text's separator ends in the text's opening.
using Separators = std::array<std::string_view, columnCount + 1>;

// A separator of more than one byte (a JSON key with its marks) goes over as one copy of eight
// bytes, of which only its own count, or as two of eight that overlap, rather than as a copy of
// its own size in two or three parts. (One copy of sixteen would cross a cache line twice as
// often, at twice the cost.)
inline constexpr std::size_t separatorCopy = 8;

template <const Separators& separators, std::size_t i>
inline constexpr std::array<char, separatorCopy> paddedSeparator = [] {
    static_assert(separators[i].size() <= separatorCopy);
    std::array<char, separatorCopy> padded{};
    for (std::size_t k = 0; k < separators[i].size(); ++k) padded[k] = separators[i][k];
    return padded;
}();

template <const Separators& separators, std::size_t i>
[[gnu::always_inline]] inline char* putSeparator(char* out) {
    constexpr std::string_view separator = separators[i];
    static_assert(separator.size() <= 2 * separatorCopy);
    if constexpr (separator.size() <= 1) {
        return put(out, separator);
    } else if constexpr (separator.size() <= separatorCopy) {
        std::memcpy(out, paddedSeparator<separators, i>.data(), separatorCopy);
    } else {
        std::memcpy(out, separator.data(), separatorCopy);
        std::memcpy(out + separator.size() - separatorCopy,
                    separator.data() + separator.size() - separatorCopy, separatorCopy);
    }
    return out + separator.size();
}

// A column of the record, behind its separator. The separators and the widths are constants, so
// that each goes over as a copy of its fixed size. A line of `plain` texts writes each text's
// plain codes only and adds to `stop` where they stopped (script_text.hpp), in `wide` vectors of
// thirty-two codes or in vectors of sixteen; a one-code field is its entry of the table either way.
template <typename Form, bool plain, bool wide, std::size_t column>
[[gnu::always_inline]] inline char* putColumn(char* out, LineMemory& memory, std::int64_t position,
                                              RecordBytes record, std::uint64_t& stop) {
    constexpr LineColumn shown = lineColumns[column];
    out = putSeparator<Form::separators, column>(out);
    if constexpr (shown.kind == ColumnKind::position) {
        return writeDecimal(out, memory.positions, position);
    } else if constexpr (column == numberColumn) {
        return writeDecimal(out, memory.numbers, int32At(record, shown.place));
    } else if constexpr (shown.kind == ColumnKind::number) {
        return putNumber(out, int32At(record, shown.place));
    } else if constexpr (shown.kind == ColumnKind::date) {
        return writeIsoDateTime(out, memory.dates, int32At(record, shown.place));
    } else {
        static_assert(shown.place.offset + codeWords::fieldReach(shown.place.width) <=
                      std::size_t{recordLength});
        const char* field = record.data() + shown.place.offset;
        if constexpr (plain && wide && shown.place.width > 1) {
            static_assert(shown.place.offset + codeWords::wideFieldReach(shown.place.width) <=
                          std::size_t{recordLength});
            return Form::template widePlainText<shown.place.width>(out, field, stop);
        } else if constexpr (plain && shown.place.width > 1) {
            return Form::template plainText<shown.place.width>(out, field, stop);
        } else {
            return Form::template text<shown.place.width>(out, field);
        }
    }
}

// The columns in the table's order, each text up to its NUL (the type and status too, one-code
// fields).
template <typename Form, bool plain, bool wide, std::size_t... column>
[[gnu::always_inline]] inline char* putColumns(char* out, LineMemory& memory, std::int64_t position,
                                               RecordBytes record, std::uint64_t& stop,
                                               std::index_sequence<column...>) {
    ((out = putColumn<Form, plain, wide, column>(out, memory, position, record, stop)), ...);
    return putSeparator<Form::separators, columnCount>(out);
}

template <typename Form>
[[gnu::noinline]] char* putFieldsCodeByCode(char* out, LineMemory& memory, std::int64_t position,
                                            RecordBytes record) {
    std::uint64_t stop = 0;
    return putColumns<Form, false, false>(out, memory, position, record, stop,
                                          std::make_index_sequence<columnCount>{});
}

// Most lines' texts are plain all through: the line is written as if every text were, and only
// where one is not is it written again from its start code by code (what the line keeps for the
// next is the same either way).
template <typename Form, bool wide = false>
[[gnu::always_inline]] inline char* putFields(char* out, LineMemory& memory, std::int64_t position,
                                              RecordBytes record) {
    if constexpr (plainFieldWriters) {
        std::uint64_t stop = 0;
        char* const end = putColumns<Form, true, wide>(out, memory, position, record, stop,
                                                       std::make_index_sequence<columnCount>{});
        if (stop == 0) return end;
    }
    return putFieldsCodeByCode<Form>(out, memory, position, record);
}

constexpr Separators rowSeparators = [] {
    Separators separators{};
    separators.fill("\t");
    separators.front() = "";
    separators.back() = "";
    return separators;
}();

struct RowForm {
    static constexpr std::string_view opening{};
    static constexpr const Separators& separators = rowSeparators;
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeCaretField<width>(out, field);
    }
#if defined(__SSE2__)
    template <std::size_t width>
    [[gnu::always_inline]] static char* plainText(char* out, const char* field,
                                                  std::uint64_t& stop) {
        return writePlainCaretField<width>(out, field, stop);
    }
#endif
#if VESK_WIDE_VECTORS
    template <std::size_t width>
    [[VESK_WIDE_TARGET]] static char* widePlainText(char* out, const char* field,
                                                    std::uint64_t& stop) {
        return writeWidePlainCaretField<width>(out, field, stop);
    }
#endif
};

// A date and a text are JSON strings; the position and the numbers are numbers.
constexpr bool isQuoted(std::size_t column) {
    return lineColumns[column].kind == ColumnKind::date ||
           lineColumns[column].kind == ColumnKind::text;
}

// The JSON separators, made from the table when the program is compiled: each closes the value
// before it and names its column's key ("\",\"from\":\"").
struct SeparatorText {
    std::array<char, 256> bytes{};
    std::array<std::size_t, columnCount + 2> starts{};
};

constexpr SeparatorText jsonSeparatorText() {
    SeparatorText text;
    std::size_t used = 0;
    const auto add = [&text, &used](std::string_view part) {
        for (const char c : part) text.bytes[used++] = c;
    };
    for (std::size_t i = 0; i <= columnCount; ++i) {
        text.starts[i] = used;
        if (i > 0 && isQuoted(i - 1)) add("\"");
        if (i == columnCount) {
            add("}");
            break;
        }
        if (i > 0) add(",");
        add("\"");
        add(lineColumns[i].name);
        add("\":");
        if (isQuoted(i)) add("\"");
    }
    text.starts[columnCount + 1] = used;
    return text;
}

constexpr SeparatorText jsonText = jsonSeparatorText();
static_assert(jsonText.starts[columnCount + 1] + 2 + 16 < fixedBytes - 4 * numberDigits);

constexpr Separators jsonSeparators = [] {
    Separators separators{};
    for (std::size_t i = 0; i <= columnCount; ++i) {
        separators[i] = std::string_view(jsonText.bytes.data() + jsonText.starts[i],
                                         jsonText.starts[i + 1] - jsonText.starts[i]);
    }
    return separators;
}();

struct JsonForm {
    static constexpr std::string_view opening = "{";
    static constexpr const Separators& separators = jsonSeparators;
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeJsonField<width>(out, field);
    }
#if defined(__SSE2__)
    template <std::size_t width>
    [[gnu::always_inline]] static char* plainText(char* out, const char* field,
                                                  std::uint64_t& stop) {
        return writePlainJsonField<width>(out, field, stop);
    }
#endif
#if VESK_WIDE_VECTORS
    template <std::size_t width>
    [[VESK_WIDE_TARGET]] static char* widePlainText(char* out, const char* field,
                                                    std::uint64_t& stop) {
        return writeWidePlainJsonField<width>(out, field, stop);
    }
#endif
};

char* putKey(char* out, std::size_t column) {
    return put(put(put(out, "\""), lineColumns[column].name), "\":");
}

// The lines of records one after the other, with nothing before their fields: the end of the lines
// and the room behind it are kept in registers from one line to the next rather than in the
// buffer.
template <typename Form, bool wide>
[[gnu::always_inline]] inline void appendLines(ListLines& lines, std::int64_t position,
                                               const char* records, std::size_t count) {
    LineBuffer& buffer = lines.buffer;
    char* out = lineRoom(buffer, 0);
    const char* last = buffer.bytes.data() + buffer.bytes.size() - lineMost;
    for (std::size_t k = 0; k < count; ++k) {
        if (out > last) {
            buffer.used = static_cast<std::size_t>(out - buffer.bytes.data());
            out = lineRoom(buffer, 0);
            last = buffer.bytes.data() + buffer.bytes.size() - lineMost;
        }
        const RecordBytes record{records + k * recordLength, recordLength};
        if constexpr (!Form::opening.empty()) out = put(out, Form::opening);
        out = putFields<Form, wide>(out, lines.memory, position + static_cast<std::int64_t>(k),
                                    record);
        *out++ = '\n';
    }
    buffer.used = static_cast<std::size_t>(out - buffer.bytes.data());
}

template <typename Form>
[[gnu::noinline]] void appendLinesBy(ListLines& lines, std::int64_t position, const char* records,
                                     std::size_t count) {
    appendLines<Form, false>(lines, position, records, count);
}

#if VESK_WIDE_VECTORS
// The same compiled for AVX2 (and BMI): flattened, so that every routine it calls whose code is at
// hand is written in place, compiled for AVX2 too.
template <typename Form>
[[VESK_WIDE_TARGET, gnu::flatten]] void appendLinesByWideVectors(ListLines& lines,
                                                                 std::int64_t position,
                                                                 const char* records,
                                                                 std::size_t count) {
    appendLines<Form, true>(lines, position, records, count);
}
#endif

template <typename Form>
void appendLinesBy(TextVectors vectors, ListLines& lines, std::int64_t position,
                   const char* records, std::size_t count) {
#if VESK_WIDE_VECTORS
    if (vectors == TextVectors::wide && processorTextVectors() == TextVectors::wide) {
        appendLinesByWideVectors<Form>(lines, position, records, count);
        return;
    }
#endif
    static_cast<void>(vectors);
    appendLinesBy<Form>(lines, position, records, count);
}

}  // namespace

TextVectors processorTextVectors() {
#if VESK_WIDE_VECTORS
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2")) {
        return TextVectors::wide;
    }
#endif
    return TextVectors::baseline;
}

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
    endLine(lines.buffer, putFields<RowForm>(out, lines.memory, position, record));
}

void appendJsonLine(ListLines& lines, std::int64_t position, RecordBytes record,
                    std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    endLine(lines.buffer, putFields<JsonForm>(out, lines.memory, position, record));
}

void appendRowLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                    std::size_t count, TextVectors vectors) {
    appendLinesBy<RowForm>(vectors, lines, firstPosition, records, count);
}

void appendJsonLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                     std::size_t count, TextVectors vectors) {
    appendLinesBy<JsonForm>(vectors, lines, firstPosition, records, count);
}

void appendRowLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                    std::size_t count) {
    appendRowLines(lines, firstPosition, records, count, processorTextVectors());
}

void appendJsonLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                     std::size_t count) {
    appendJsonLines(lines, firstPosition, records, count, processorTextVectors());
}

void appendRemovedRow(ListLines& lines, std::int64_t position, std::int32_t number,
                      std::string_view lead) {
    char* out = lineRoom(lines.buffer, lead.size() + 1);
    if (!lead.empty()) out = put(put(out, lead), "\t");
    for (std::size_t column = 0; column < columnCount; ++column) {
        out = put(out, rowSeparators[column]);
        if (column == positionColumn) out = putNumber(out, position);
        if (column == numberColumn) out = putNumber(out, number);
    }
    endLine(lines.buffer, put(out, rowSeparators[columnCount]));
}

void appendRemovedJson(ListLines& lines, std::int64_t position, std::int32_t number,
                       std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    out = put(putNumber(putKey(out, positionColumn), position), ",");
    out = putNumber(putKey(out, numberColumn), number);
    endLine(lines.buffer, put(out, "}"));
}

}  // namespace vesk
