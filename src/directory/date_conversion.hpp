// A directory date, seconds since 1970-01-01 00:00 UTC, as the parts the detail panel shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::array<std::string_view, 12> monthNames{
    "Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};

struct CalendarDate {
    int dayOffset = 0;  // days elapsed in the month: the day of the month is dayOffset + 1
    std::string_view monthName = monthNames[0];
    int year = 70;  // the year minus 1900
    int hours = 0;
    int minutes = 0;
    bool operator==(const CalendarDate&) const = default;
};

CalendarDate secondsToDate(std::int32_t seconds);

// The same date and time to the second in ISO 8601, "2019-01-01T00:00:00Z", on the same calendar.
std::string isoDateTime(std::int32_t seconds);

// The same text for dates one after the other, as a list writes them: the calendar is worked out
// once a day, since most messages follow one of the same day, and only the time of day changes.
inline constexpr std::size_t isoDateTimeLength = 20;
struct IsoDateTimes {
    std::int64_t day = -1000000;  // the day `text` holds, before any day a date can reach
    std::array<char, isoDateTimeLength> text{};
};
// Valid until the next call with the same `dates`.
std::string_view isoDateTime(IsoDateTimes& dates, std::int32_t seconds);

}  // namespace vesk
