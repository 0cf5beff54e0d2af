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
    return writeDecimal(out, value);
}

constexpr std::size_t columnCount = lineColumns.size();
constexpr std::size_t positionColumn = columnIndex("position");
constexpr std::size_t numberColumn = columnIndex("number");
static_assert(positionColumn < columnCount && numberColumn < columnCount);

// A line's separators: `separators[i]` comes before column i and after the last column comes
// `separators[columnCount]`. A text's separator ends in the text's opening.
using Separators = std::array<std::string_view, columnCount + 1>;

// A column of the record, behind its separator. The separators and the widths are constants, so
// that each goes over as a copy of its fixed size.
template <typename Form, std::size_t column>
char* putColumn(char* out, LineMemory& memory, std::int64_t position, RecordBytes record) {
    constexpr LineColumn shown = lineColumns[column];
    out = put(out, Form::separators[column]);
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
        return Form::template text<shown.place.width>(out, record.data() + shown.place.offset);
    }
}

// The columns in the table's order, each text up to its NUL (the type and status too, one-code
// fields).
template <typename Form, std::size_t... column>
char* putColumns(char* out, LineMemory& memory, std::int64_t position, RecordBytes record,
                 std::index_sequence<column...>) {
    ((out = putColumn<Form, column>(out, memory, position, record)), ...);
    return put(out, Form::separators[columnCount]);
}

template <typename Form>
char* putFields(char* out, LineMemory& memory, std::int64_t position, RecordBytes record) {
    return putColumns<Form>(out, memory, position, record, std::make_index_sequence<columnCount>{});
}

constexpr Separators rowSeparators = [] {
    Separators separators{};
    separators.fill("\t");
    separators.front() = "";
    separators.back() = "";
    return separators;
}();

struct RowForm {
    static constexpr const Separators& separators = rowSeparators;
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeCaretField<width>(out, field);
    }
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
static_assert(jsonText.starts[columnCount + 1] + 2 < fixedBytes - 4 * numberDigits);

constexpr Separators jsonSeparators = [] {
    Separators separators{};
    for (std::size_t i = 0; i <= columnCount; ++i) {
        separators[i] = std::string_view(jsonText.bytes.data() + jsonText.starts[i],
                                         jsonText.starts[i + 1] - jsonText.starts[i]);
    }
    return separators;
}();

struct JsonForm {
    static constexpr const Separators& separators = jsonSeparators;
    template <std::size_t width>
    static char* text(char* out, const char* field) {
        return writeJsonField<width>(out, field);
    }
};

char* putKey(char* out, std::size_t column) {
    return put(put(put(out, "\""), lineColumns[column].name), "\":");
}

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
    endLine(lines.buffer, putFields<RowForm>(out, lines.memory, position, record));
}

void appendJsonLine(ListLines& lines, std::int64_t position, RecordBytes record,
                    std::string_view lead) {
    char* out = put(lineRoom(lines.buffer, lead.size() + 1), "{");
    if (!lead.empty()) out = put(put(out, lead), ",");
    endLine(lines.buffer, putFields<JsonForm>(out, lines.memory, position, record));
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
