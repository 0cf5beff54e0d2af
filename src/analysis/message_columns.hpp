// The columns of a message, one table for every place that shows a message a line: the script
// modes' lines (`lineColumns`, every field under the name a script reads it by) and the message
// list's rows (`listColumns`, some of the same columns at a fixed width, the cells of one screen
// row). A list row's texts are a field's text as everywhere (its codes up to the first NUL), every
// code shown as its glyph; its date is --list's ISO 8601 form without its century and seconds.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "directory/date_conversion.hpp"
#include "directory/message_directory.hpp"

namespace vesk {

// What a column holds: the message's place, a number of the record, its date, or a text of the
// record (a one-code field such as the type too), written up to its NUL.
enum class ColumnKind { position, number, date, text };

struct LineColumn {
    std::string_view name;
    ColumnKind kind;
    FieldPlace place;  // where the record holds it; nothing for the position
};

// The columns of a message's line, in their order, under the names a script reads them by.
inline constexpr std::array<LineColumn, 12> lineColumns{{
    {"position", ColumnKind::position, {}},
    {"type", ColumnKind::text, recordPlace::type},
    {"status", ColumnKind::text, recordPlace::status},
    {"number", ColumnKind::number, recordPlace::number},
    {"size", ColumnKind::number, recordPlace::size},
    {"date", ColumnKind::date, recordPlace::date},
    {"from", ColumnKind::text, recordPlace::sender},
    {"from_bbs", ColumnKind::text, recordPlace::fromBbs},
    {"at_bbs", ColumnKind::text, recordPlace::atBbs},
    {"to", ColumnKind::text, recordPlace::recipient},
    {"bid", ColumnKind::text, recordPlace::bid},
    {"title", ColumnKind::text, recordPlace::title},
}};

// The place of the column named `name` in the table.
constexpr std::size_t columnIndex(std::string_view name) {
    std::size_t i = 0;
    while (i < lineColumns.size() && lineColumns[i].name != name) ++i;
    return i;
}

// A column of the message list's rows: which of the message's columns, its heading and width.
// Columns stand a blank apart, but a `joined` one follows the column before it without one (the
// type and status letters read as one pair, "B$").
struct ListColumn {
    std::size_t column;  // in lineColumns
    std::string_view heading;
    std::size_t width;
    bool rightAligned;
    bool joined;
};

// The table fills 80 cells exactly.
inline constexpr std::array<ListColumn, 9> listColumns{{
    {columnIndex("number"), "Msg#", 7, true, false},
    {columnIndex("type"), "T", 1, false, false},
    {columnIndex("status"), "S", 1, false, true},
    {columnIndex("size"), "Size", 6, true, false},
    {columnIndex("date"), "Date", 14, false, false},
    {columnIndex("from"), "From", 6, false, false},
    {columnIndex("to"), "To", 6, false, false},
    {columnIndex("at_bbs"), "@ BBS", 7, false, false},
    {columnIndex("title"), "Title", 25, false, false},
}};
static_assert(std::ranges::all_of(listColumns, [](const ListColumn& shown) {
    return shown.column < lineColumns.size() &&
           lineColumns[shown.column].kind != ColumnKind::position;
}));

inline constexpr std::size_t rowWidth = [] {
    std::size_t width = 0;
    for (const ListColumn& column : listColumns) {
        width += column.width + (column.joined || width == 0 ? 0 : 1);
    }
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
