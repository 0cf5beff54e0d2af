// A directory date, seconds since 1970-01-01 00:00 UTC, as the parts the detail panel shows, on
// the civil calendar of the standard library's <chrono>.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "model/decimal_digits.hpp"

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
// once a day and the hour once an hour, since most messages follow one of the same hour, and only
// the minutes and seconds change. (Worked out for every message, the lists took a tenth longer.)
inline constexpr std::size_t isoDateTimeLength = 20;
inline constexpr std::int64_t secondsPerDay = 86400;
inline constexpr std::int64_t secondsPerHour = 3600;
struct IsoDateTimes {
    // The first second of the day and of the hour `text` holds: none at first, far from any date
    // there can be.
    std::int64_t dayStart = std::int64_t{-1} << 40;
    std::int64_t hourStart = std::int64_t{-1} << 40;
    std::array<char, isoDateTimeLength> text{};
};
// The text of the day and the hour of `seconds`, for the dates of that hour.
void startIsoDay(IsoDateTimes& dates, std::int32_t seconds);
void startIsoHour(IsoDateTimes& dates, std::int32_t seconds);

// The text's last eight bytes for each second of an hour, from the second digit of the hour on,
// that digit left 0: ":MM:SSZ" after it.
inline constexpr std::size_t hourTailAt = 12;
inline constexpr std::array<std::uint64_t, secondsPerHour> hourTails = [] {
    std::array<std::uint64_t, secondsPerHour> tails{};
    for (std::size_t second = 0; second < tails.size(); ++second) {
        const std::size_t minute = second / 60;
        const std::array<std::uint64_t, 7> bytes{':', '0' + minute / 10,      '0' + minute % 10,
                                                 ':', '0' + second % 60 / 10, '0' + second % 10,
                                                 'Z'};
        for (std::size_t i = 0; i < bytes.size(); ++i) tails[second] |= bytes[i] << (8 * i + 8);
    }
    return tails;
}();
static_assert(hourTailAt + sizeof(std::uint64_t) == isoDateTimeLength);

// Writes the text at `out` and returns its end: the day and the hour as kept, and the minutes and
// seconds from the table of an hour's tails, written over them where they lie (not in `dates`: a
// copy of bytes stored one by one just before would wait for each of them).
inline char* writeIsoDateTime(char* out, IsoDateTimes& dates, std::int32_t seconds) {
    // One comparison for either side of the hour: a date before it comes out past any hour.
    auto second = static_cast<std::uint64_t>(seconds - dates.hourStart);
    if (second >= static_cast<std::uint64_t>(secondsPerHour)) {
        startIsoHour(dates, seconds);
        second = static_cast<std::uint64_t>(seconds - dates.hourStart);
    }
    const std::uint64_t tail = hourTails[static_cast<std::size_t>(second)] |
                               static_cast<unsigned char>(dates.text[hourTailAt]);
    std::memcpy(out, dates.text.data(), hourTailAt + 4);
    std::memcpy(out + hourTailAt, &tail, sizeof tail);
    return out + isoDateTimeLength;
}

}  // namespace vesk
