#include "traffic_fixture.hpp"

#include <cstdint>
#include <string_view>

#include "directory/message_directory.hpp"
#include "library_calendar.hpp"
#include "sample_records.hpp"

namespace vesk::testing {

namespace {

struct DayTraffic {
    int month;
    int day;
    int messages;
    const char* from;
};

constexpr DayTraffic fixtureDays[] = {
    {10, 1, 50, "W1AW"},  {11, 29, 3, "N0ABC"}, {12, 1, 1, "N0ABC"},
    {12, 2, 14, "N0ABC"}, {12, 3, 28, "N0ABC"},
};

// Rows 5 to 23 as blanks, and a character put at a row and column of the screen.
struct Picture {
    std::vector<std::string> rows = std::vector<std::string>(19, std::string(80, ' '));
    void put(int row, int column, std::string_view text) {
        rows[static_cast<std::size_t>(row - 5)].replace(static_cast<std::size_t>(column - 1),
                                                        text.size(), text);
    }
};

// A bar in the column of day `index` (0 for 2026-11-04, 29 for 2026-12-03): full cells from row
// 20 up, and a lower half block on top where `halves` is odd.
void putBar(Picture& picture, int index, int halves) {
    const int column = 13 + 2 * index;
    for (int level = 0; level * 2 < halves; ++level) {
        picture.put(20 - level, column, level * 2 + 1 == halves ? "\xDC" : "\xDB");
    }
}

}  // namespace

void writeTrafficFixture() {
    std::vector<MessageRecord> records;
    for (const DayTraffic& day : fixtureDays) {
        for (int i = 0; i < day.messages; ++i) {
            MessageRecord record = samples::message('B', 'N', "ALL", "WW", 100);
            record.sender = samples::field<7>(day.from);
            record.date = static_cast<std::int32_t>(
                libraryUtcSeconds(2026, day.month, day.day, i % 24, i % 60, 0));
            records.push_back(record);
        }
    }
    samples::writeDirectory(directoryFileName, records, 30);
}

std::vector<std::string> expectedDayChart() {
    Picture picture;
    picture.put(5, 3, "Messages a day, 2026-11-04 to 2026-12-03");
    picture.put(5, 68, "Page 1 of 4");
    // The busiest of the 30 days, 28 messages, is the whole height: 14 rows, 28 half cells.
    picture.put(7, 8, "28");
    picture.put(20, 9, "0");
    for (int row = 7; row <= 20; ++row) picture.put(row, 11, "\xB3");
    picture.put(21, 11, "\xC0" + std::string(61, '\xC4'));
    putBar(picture, 29, 28);  // 2026-12-03
    putBar(picture, 28, 14);  // 2026-12-02
    putBar(picture, 27, 1);   // 2026-12-01; none on 2026-11-30
    putBar(picture, 25, 3);   // 2026-11-29
    // Every fifth day back from the newest, under its bar; the first and the last date.
    const char* labels[] = {"08", "13", "18", "23", "28", "03"};
    for (int i = 0; i < 6; ++i) picture.put(22, 13 + 2 * (4 + 5 * i), labels[i]);
    picture.put(23, 13, "2026-11-04");
    picture.put(23, 63, "2026-12-03");
    return picture.rows;
}

}  // namespace vesk::testing
