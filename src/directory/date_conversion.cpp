#include "directory/date_conversion.hpp"

#include <cassert>
#include <cstring>
#include <span>

namespace vesk {

namespace {

constexpr std::array<int, 12> commonMonthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 12> leapMonthDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Every fourth year, counted from 1900, is a leap year. Across 1901-2038, all that a 32-bit count
// of seconds reaches, this is the civil rule.
bool isLeapYear(int year) {
    return year % 4 == 0;
}

int yearLength(int year) {
    return isLeapYear(year) ? 366 : 365;
}

// Floor division: the seconds before 1970 belong to the day that began before them.
std::int64_t wholeDays(std::int64_t seconds) {
    const std::int64_t days = seconds / secondsPerDay;
    return seconds % secondsPerDay < 0 ? days - 1 : days;
}

struct YearDay {
    int year;
    int dayOfYear;  // 0 for 1 January
};

// At most 68 years forward or 69 back over the whole range of the count.
YearDay findYear(std::int64_t days) {
    int year = 70;
    while (days >= yearLength(year)) {
        days -= yearLength(year);
        year += 1;
    }
    while (days < 0) {
        year -= 1;
        days += yearLength(year);
    }
    return {year, static_cast<int>(days)};
}

// A date split into its calendar parts: the month counted from 0, the time to the second.
struct DateParts {
    YearDay yearDay;
    std::size_t month;
    int dayOffset;
    int secondOfDay;
};

DateParts splitDate(std::int32_t seconds) {
    const std::int64_t days = wholeDays(seconds);
    const auto secondOfDay = static_cast<int>(seconds - secondsPerDay * days);
    const YearDay yearDay = findYear(days);
    const auto& monthDays = isLeapYear(yearDay.year) ? leapMonthDays : commonMonthDays;

    std::size_t month = 0;
    int before = 0;  // the days of the months before `month`
    while (month + 1 < monthDays.size() && before + monthDays[month] <= yearDay.dayOfYear) {
        before += monthDays[month];
        month += 1;
    }
    assert(yearDay.dayOfYear - before < monthDays[month]);
    return {yearDay, month, yearDay.dayOfYear - before, secondOfDay};
}

}  // namespace

CalendarDate secondsToDate(std::int32_t seconds) {
    const DateParts parts = splitDate(seconds);
    const int hours = parts.secondOfDay / 3600;
    return CalendarDate{parts.dayOffset, monthNames[parts.month], parts.yearDay.year, hours,
                        (parts.secondOfDay - 3600 * hours) / 60};
}

namespace {

// The text is "YYYY-MM-DDThh:mm:ssZ"; every part but the year has two digits.
void putTwoDigits(std::span<char> text, std::size_t at, int value) {
    text[at] = static_cast<char>('0' + value / 10);
    text[at + 1] = static_cast<char>('0' + value % 10);
}

void putTimeOfDay(std::span<char> text, int secondOfDay) {
    putTwoDigits(text, 11, secondOfDay / 3600);
    putTwoDigits(text, 14, secondOfDay / 60 % 60);
    putTwoDigits(text, 17, secondOfDay % 60);
}

// Written digit by digit: a list of a million messages formats a million dates.
void putDateTime(std::span<char, isoDateTimeLength> text, const DateParts& parts) {
    std::memcpy(text.data(), "0000-00-00T00:00:00Z", isoDateTimeLength);
    const int year = 1900 + parts.yearDay.year;
    putTwoDigits(text, 0, year / 100);
    putTwoDigits(text, 2, year % 100);
    putTwoDigits(text, 5, static_cast<int>(parts.month) + 1);
    putTwoDigits(text, 8, parts.dayOffset + 1);
    putTimeOfDay(text, parts.secondOfDay);
}

}  // namespace

std::string isoDateTime(std::int32_t seconds) {
    std::array<char, isoDateTimeLength> text{};
    putDateTime(text, splitDate(seconds));
    return {text.data(), text.size()};
}

void startIsoDay(IsoDateTimes& dates, std::int32_t seconds) {
    putDateTime(dates.text, splitDate(seconds));
    dates.dayStart = secondsPerDay * wholeDays(seconds);
}

}  // namespace vesk
