#include "analysis/message_columns.hpp"

#include <algorithm>
#include <charconv>

#include "directory/field_text.hpp"

namespace vesk {

namespace {

// The century and the seconds of "2026-12-24T12:00:30Z" left out, and a blank for the "T".
constexpr std::size_t dateFrom = 2;
constexpr std::size_t timeAt = 8;

std::string_view textOf(RecordBytes record, FieldPlace place) {
    return extractField(0, std::string_view{record.data() + place.offset, place.width}).text;
}

// A number wider than its column fills it with '#', as a picture does that the value outgrows.
std::string numberText(std::int32_t value, std::size_t width) {
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const auto length = static_cast<std::size_t>(end - digits.data());
    if (length > width) return std::string(width, '#');
    return std::string{digits.data(), length};
}

std::string dateText(std::int32_t seconds, IsoDateTimes& dates, std::size_t width) {
    std::array<char, isoDateTimeLength> iso{};
    writeIsoDateTime(iso.data(), dates, seconds);
    std::string text{iso.data() + dateFrom, std::min(width, iso.size() - dateFrom)};
    if (text.size() > timeAt) text[timeAt] = ' ';
    return text;
}

std::string fieldText(const ListColumn& shown, RecordBytes record, IsoDateTimes& dates) {
    const LineColumn& column = lineColumns[shown.column];
    switch (column.kind) {
        case ColumnKind::number:
            return numberText(int32At(record, column.place), shown.width);
        case ColumnKind::date:
            return dateText(int32At(record, column.place), dates, shown.width);
        case ColumnKind::text:
            return std::string{textOf(record, column.place)};
        case ColumnKind::position:
            break;  // a row is of a message, not of its place in a list
    }
    return {};
}

// Each column's text cut or padded to its width, a blank between two columns.
void putColumn(std::string& row, const ListColumn& column, std::string_view text) {
    if (!row.empty() && !column.joined) row += ' ';
    text = text.substr(0, column.width);
    const std::string padding(column.width - text.size(), ' ');
    row += column.rightAligned ? padding + std::string{text} : std::string{text} + padding;
}

}  // namespace

std::string columnHeads() {
    std::string row;
    for (const ListColumn& column : listColumns) putColumn(row, column, column.heading);
    return row;
}

std::string messageRow(RecordBytes record, IsoDateTimes& dates) {
    std::string row;
    row.reserve(rowWidth);
    for (const ListColumn& column : listColumns) {
        putColumn(row, column, fieldText(column, record, dates));
    }
    return row;
}

}  // namespace vesk
