#include "analysis/message_columns.hpp"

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

std::string dateText(std::int32_t seconds, IsoDateTimes& dates) {
    std::array<char, isoDateTimeLength> iso{};
    writeIsoDateTime(iso.data(), dates, seconds);
    std::string text{iso.data() + dateFrom, listColumns[3].width};
    text[timeAt] = ' ';
    return text;
}

std::string fieldText(const ListColumn& column, RecordBytes record, IsoDateTimes& dates) {
    switch (column.field) {
        case ColumnField::number:
            return numberText(int32At(record, recordPlace::number), column.width);
        case ColumnField::letters:
            return std::string{textOf(record, recordPlace::type)} +
                   std::string{textOf(record, recordPlace::status)};
        case ColumnField::size:
            return numberText(int32At(record, recordPlace::size), column.width);
        case ColumnField::date:
            return dateText(int32At(record, recordPlace::date), dates);
        case ColumnField::from:
            return std::string{textOf(record, recordPlace::sender)};
        case ColumnField::to:
            return std::string{textOf(record, recordPlace::recipient)};
        case ColumnField::at:
            return std::string{textOf(record, recordPlace::atBbs)};
        case ColumnField::title:
            return std::string{textOf(record, recordPlace::title)};
    }
    return {};
}

// Each column's text cut or padded to its width, a blank between two columns.
void putColumn(std::string& row, const ListColumn& column, std::string_view text) {
    if (!row.empty()) row += ' ';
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
