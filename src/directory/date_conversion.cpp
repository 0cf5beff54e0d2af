#include "directory/date_conversion.hpp"

#include <chrono>

namespace vesk {

namespace {

// A date split into its calendar parts: the civil calendar of the standard library, which over
// 1901-2038, all that a 32-bit count of seconds reaches, has a leap year every fourth year.
// The seconds before 1970 belong to the day that began before them.
struct DateParts {
    std::chrono::year_month_day day;
    int secondOfDay;
};

DateParts splitDate(std::int32_t seconds) {
    using namespace std::chrono;
    const sys_seconds time{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(time);
    return {year_month_day{day}, static_cast<int>((time - day).count())};
}

int dayOffset(const DateParts& parts) {
    return static_cast<int>(static_cast<unsigned>(parts.day.day())) - 1;
}

std::size_t monthIndex(const DateParts& parts) {
    return static_cast<unsigned>(parts.day.month()) - 1;
}

int fullYear(const DateParts& parts) {
    return static_cast<int>(parts.day.year());
}

// Written two digits at a time: a list of a million messages formats a million dates.
void putDateTime(std::array<char, isoDateTimeLength>& text, const DateParts& parts) {
    std::memcpy(text.data(), "0000-00-00T00:00:00Z", isoDateTimeLength);
    char* out = text.data();
    putTwoDigits(out, fullYear(parts) / 100);
    putTwoDigits(out + 2, fullYear(parts) % 100);
    putTwoDigits(out + 5, static_cast<int>(monthIndex(parts)) + 1);
    putTwoDigits(out + 8, dayOffset(parts) + 1);
    putTwoDigits(out + 11, parts.secondOfDay / 3600);
    putTwoDigits(out + 14, parts.secondOfDay / 60 % 60);
    putTwoDigits(out + 17, parts.secondOfDay % 60);
}

}  // namespace

CalendarDate secondsToDate(std::int32_t seconds) {
    const DateParts parts = splitDate(seconds);
    const int hours = parts.secondOfDay / 3600;
    return CalendarDate{dayOffset(parts), monthNames[monthIndex(parts)], fullYear(parts) - 1900,
                        hours, (parts.secondOfDay - 3600 * hours) / 60};
}

std::string isoDateTime(std::int32_t seconds) {
    std::array<char, isoDateTimeLength> text{};
    putDateTime(text, splitDate(seconds));
    return {text.data(), text.size()};
}

void startIsoDay(IsoDateTimes& dates, std::int32_t seconds) {
    const DateParts parts = splitDate(seconds);
    putDateTime(dates.text, parts);
    dates.dayStart = std::int64_t{seconds} - parts.secondOfDay;
}

void startIsoHour(IsoDateTimes& dates, std::int32_t seconds) {
    if (seconds < dates.dayStart || seconds - dates.dayStart >= secondsPerDay) {
        startIsoDay(dates, seconds);
    }
    const auto hour = static_cast<int>((seconds - dates.dayStart) / secondsPerHour);
    putTwoDigits(dates.text.data() + 11, hour);
    dates.hourStart = dates.dayStart + hour * secondsPerHour;
}

}  // namespace vesk
