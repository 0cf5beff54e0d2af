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
inline constexpr std::int64_t secondsPerDay = 86400;
struct IsoDateTimes {
    // The first second of the day `text` holds: none at first, far from any date there can be.
    std::int64_t dayStart = std::int64_t{-1} << 40;
    std::array<char, isoDateTimeLength> text{};
};
// The text for the first date of a day.
void startIsoDay(IsoDateTimes& dates, std::int32_t seconds);

inline void putIsoTwoDigits(std::array<char, isoDateTimeLength>& text, std::size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
}

// Valid until the next call with the same `dates`.
inline std::string_view isoDateTime(IsoDateTimes& dates, std::int32_t seconds) {
    const std::int64_t ofDay = seconds - dates.dayStart;
    if (ofDay < 0 || ofDay >= secondsPerDay) {
        startIsoDay(dates, seconds);
    } else {
        const auto second = static_cast<int>(ofDay);
        putIsoTwoDigits(dates.text, 11, second / 3600);
        putIsoTwoDigits(dates.text, 14, second / 60 % 60);
        putIsoTwoDigits(dates.text, 17, second % 60);
    }
    return {dates.text.data(), dates.text.size()};
}

}  // namespace vesk
