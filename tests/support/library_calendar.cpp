/*
 * Converts between seconds and UTC calendar dates with the C library alone, whatever the local
 * time zone.
 */
#include "library_calendar.hpp"

#include <ctime>

namespace vesk::testing {

std::string libraryIsoDate(std::int32_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// tm counts years from 1900 and months from 0, so January 2019 becomes 119 and 0.
std::int64_t libraryUtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(::timegm(&parts));
}

// The result fits 32 bits only up to 2038-01-19 03:14:07.
std::int32_t utc(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<std::int32_t>(libraryUtcSeconds(year, month, day, hour, minute, second));
}

}  // namespace vesk::testing
