// A message as one line of a list: its fields in the order of one table of columns, as
// tab-separated values (the control codes of texts in caret notation, so that a text never splits
// its line or its column) or as a JSON object under the columns' names (`lineColumns`). Each line
// is written straight from the record into a buffer of many lines, field after field, with nothing
// copied or allocated on the way.
//
// A caller may put something of its own before the fields: `lead` is a column already in its form
// before the first, or JSON members already written ("\"event\":\"new\"") before the first key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "analysis/message_columns.hpp"
#include "directory/date_conversion.hpp"
#include "directory/message_directory.hpp"
#include "model/decimal_digits.hpp"

namespace vesk {

// Lines gathered for one write. A line needs room for the longest line there may be behind it, and
// the buffer grows only when that room is missing.
struct LineBuffer {
    std::vector<char> bytes;
    std::size_t used = 0;
};

// Room for `chunk` bytes of lines, and the longest line after them.
LineBuffer lineBuffer(std::size_t chunk);
std::string_view bufferedLines(const LineBuffer& buffer);
void clearLines(LineBuffer& buffer);

// What a list's lines keep from one to the next, so that what stays the same from one message to
// the next is not worked out again: the text of the day of the date, the leading digits of the
// message's place and of its number.
struct LineMemory {
    IsoDateTimes dates;
    DecimalHundreds positions;
    DecimalHundreds numbers;
};

struct ListLines {
    LineBuffer buffer;
    LineMemory memory;
};

// `position` is the message's place in the directory as the browser counts it: 1 for record 2.
// Each appends the message's line and its line feed.
void appendRowLine(ListLines& lines, std::int64_t position, RecordBytes record,
                   std::string_view lead = {});
void appendJsonLine(ListLines& lines, std::int64_t position, RecordBytes record,
                    std::string_view lead = {});

// The vectors of codes the texts are read in: sixteen codes (SSE2, which every x86-64 processor
// has; elsewhere a word of eight at a time) or thirty-two (AVX2). The build assumes the baseline
// alone; the wide ones are taken where the processor is found to have them when the program runs.
enum class TextVectors { baseline, wide };
TextVectors processorTextVectors();

// The same for `count` records one after the other at `records`, the first at `firstPosition`, with
// nothing before their fields, as a list writes a block of them: in `vectors` where the processor
// has them, else the baseline's; without it, in the widest it has.
void appendRowLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                    std::size_t count, TextVectors vectors);
void appendJsonLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                     std::size_t count, TextVectors vectors);
void appendRowLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                    std::size_t count);
void appendJsonLines(ListLines& lines, std::int64_t firstPosition, const char* records,
                     std::size_t count);

// What is left of a message that is gone: its place and number in their columns, the others
// empty in a row and left out of the JSON object.
void appendRemovedRow(ListLines& lines, std::int64_t position, std::int32_t number,
                      std::string_view lead);
void appendRemovedJson(ListLines& lines, std::int64_t position, std::int32_t number,
                       std::string_view lead);

}  // namespace vesk
