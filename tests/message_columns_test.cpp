// A message as a row of the list's columns: every field at its place and width, texts cut at their
// NUL and at the column's end, codes below 32 kept as codes for their glyphs, and numbers too wide
// for their column.
#include "analysis/message_columns.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sample_records.hpp"

namespace vesk {
namespace {

std::string rowOf(const MessageRecord& record) {
    IsoDateTimes dates;
    return messageRow(samples::encodeRecord(record), dates);
}

TEST(MessageColumns, PutsEachFieldInItsColumn) {
    EXPECT_EQ(columnHeads(),
              "   Msg# TS   Size Date           From   To     @ BBS   Title                    ");
    MessageRecord record = samples::message('B', '$', "ALL", "N0BBS.#NOWHERE.EU", 4711);
    record.number = 13436;
    record.date = 1798761599;  // 2026-12-31T23:59:59Z
    record.sender = samples::field<7>("N0CALL");
    record.title = samples::field<81>("Reminder: the weekly two metre net, tonight at eight");
    const std::string row = rowOf(record);
    EXPECT_EQ(row,
              "  13436 B$   4711 26-12-31 23:59 N0CALL ALL    N0BBS.# Reminder: the weekly two ");
    EXPECT_EQ(row.size(), rowWidth);
}

TEST(MessageColumns, ShowsTextsAsTheirCodesAndWideNumbersAsAFullColumn) {
    MessageRecord record = samples::message('P', '\0', "S\x07OP", "\x82T", 12345678);
    record.number = -123456789;
    record.date = 0;
    record.sender = samples::field<7>("AB\0CDE");
    record.title = samples::field<81>("Line\r\nbreak\tand tab");
    const std::string row = rowOf(record);
    EXPECT_EQ(row, std::string{"####### P  ###### 70-01-01 00:00 AB     S\x07OP   \x82T      "
                               "Line\r\nbreak\tand tab      "});
    // A status without a type keeps to the status's cell.
    record.type = '\0';
    record.status = 'Y';
    EXPECT_EQ(rowOf(record).substr(markCell, 3), "  Y");
}

}  // namespace
}  // namespace vesk
