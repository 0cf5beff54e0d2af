// A message as one row of fixed columns, the message list's: number, type and status, size, date,
// From, To, @ BBS and as much of the Title as fits, in code page 437 codes, one a cell. The texts
// are a field's text as everywhere (its codes up to the first NUL), every code shown as its glyph;
// the date is --list's ISO 8601 form without its century and seconds.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "directory/date_conversion.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

enum class ColumnField { number, letters, size, date, from, to, at, title };

struct ListColumn {
    ColumnField field;
    std::string_view heading;
    std::size_t width;
    bool rightAligned;
};

// One blank stands between two columns; the table fills 80 cells exactly.
inline constexpr std::array<ListColumn, 8> listColumns{{
    {ColumnField::number, "Msg#", 7, true},
    {ColumnField::letters, "TS", 2, false},
    {ColumnField::size, "Size", 6, true},
    {ColumnField::date, "Date", 14, false},
    {ColumnField::from, "From", 6, false},
    {ColumnField::to, "To", 6, false},
    {ColumnField::at, "@ BBS", 7, false},
    {ColumnField::title, "Title", 25, false},
}};

inline constexpr std::size_t rowWidth = [] {
    std::size_t width = listColumns.size() - 1;
    for (const ListColumn& column : listColumns) width += column.width;
    return width;
}();
static_assert(rowWidth == 80);

// The cell after the number's column, where a list marks a message of its own choosing.
inline constexpr std::size_t markCell = listColumns[0].width;

// The heads of the columns, as the row of a message lays out its fields.
std::string columnHeads();
// The 80 codes of the message's row; `dates` is kept from one row to the next.
std::string messageRow(RecordBytes record, IsoDateTimes& dates);

}  // namespace vesk
