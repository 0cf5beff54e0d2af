// Directory dates to day, month name, year, hour and minute in UTC, checked against the C library.
#include "directory/date_conversion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "library_calendar.hpp"

namespace vesk {
namespace {

// Gives both sides of a comparison as text, so that a failure can be read. The day is counted from
// 0 in CalendarDate and from 1 here: {18, "Gen", 138, 3, 14} becomes "19 Gen 138 3:14". Minutes
// are not padded.
std::string describe(const CalendarDate& date) {
    return std::to_string(date.dayOffset + 1) + " " + std::string(date.monthName) + " " +
           std::to_string(date.year) + " " + std::to_string(date.hours) + ":" +
           std::to_string(date.minutes);
}

TEST(SecondsToDate, KnownDates) {
    // The expected dates hold the day from 0, the month's name, the years since 1900, hours and
    // minutes. Seconds are dropped, so 3659 is 1:00. A negative count has to round down and not
    // towards zero: -1 is 23:59 on 31 December 1969. The leap days are covered by 29 February 1972
    // and by 1 March 1996.
    const struct {
        std::int32_t seconds;
        CalendarDate date;
    } cases[] = {
        {0, {0, "Gen", 70, 0, 0}},
        {86399, {0, "Gen", 70, 23, 59}},
        {86400, {1, "Gen", 70, 0, 0}},
        {3659, {0, "Gen", 70, 1, 0}},
        {2678400, {0, "Feb", 70, 0, 0}},
        {31449600, {30, "Dic", 70, 0, 0}},
        {31535999, {30, "Dic", 70, 23, 59}},
        {68169600, {28, "Feb", 72, 0, 0}},
        {825638400, {0, "Mar", 96, 0, 0}},
        {820368000, {30, "Dic", 95, 0, 0}},
        {852076740, {30, "Dic", 96, 23, 59}},
        {852076800, {0, "Gen", 97, 0, 0}},
        {946684800, {0, "Gen", 100, 0, 0}},
        {2147483647, {18, "Gen", 138, 3, 14}},
        {-1, {30, "Dic", 69, 23, 59}},
        {36600, {0, "Gen", 70, 10, 10}},
        // The first of every month of 1999, at 10:10.
        {915185400, {0, "Gen", 99, 10, 10}},
        {917863800, {0, "Feb", 99, 10, 10}},
        {920283000, {0, "Mar", 99, 10, 10}},
        {922961400, {0, "Apr", 99, 10, 10}},
        {925553400, {0, "Mag", 99, 10, 10}},
        {928231800, {0, "Giu", 99, 10, 10}},
        {930823800, {0, "Lug", 99, 10, 10}},
        {933502200, {0, "Ago", 99, 10, 10}},
        {936180600, {0, "Set", 99, 10, 10}},
        {938772600, {0, "Ott", 99, 10, 10}},
        {941451000, {0, "Nov", 99, 10, 10}},
        {944043000, {0, "Dic", 99, 10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(describe(secondsToDate(c.seconds)), describe(c.date));
    }
}

// The months as the panel names them, in Italian, typed out here rather than taken from the
// program's own table.
constexpr std::array<std::string_view, 12> italianMonths{"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                                         "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};

// The same date by way of gmtime_r. tm_mday counts from 1 and is lowered to match dayOffset;
// tm_mon counts from 0 and serves as the index of the name; tm_year already counts from 1900, as
// CalendarDate does.
CalendarDate libraryDate(std::int32_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    return {parts.tm_mday - 1, italianMonths[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year,
            parts.tm_hour, parts.tm_min};
}

// The counts come as 64-bit numbers but must fit in 32 bits, since they are narrowed before use.
// The callers see to that.
void expectAgreement(const std::vector<std::int64_t>& counts) {
    for (const std::int64_t seconds : counts) {
        const auto count = static_cast<std::int32_t>(seconds);
        const CalendarDate date = secondsToDate(count);
        const CalendarDate expected = libraryDate(count);
        if (date != expected) {
            ADD_FAILURE() << count << " gives " << describe(date) << ", the C library "
                          << describe(expected);
            // Stops at the first difference: one mistake in the conversion could otherwise print a
            // failure for each of hundreds of thousands of counts.
            return;
        }
    }
}

// The limits are held in 64 bits so that the loops can step past them, as in largest + 1 or a
// midnight before the smallest count, without overflow.
constexpr std::int64_t smallest = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();

// Every midnight that a 32-bit count reaches, 1901 to 2038, and the seconds either side of it.
TEST(SecondsToDate, AgreesAtEveryDayBoundary) {
    // The two limits are put in by hand because they lie far from any midnight, at 20:45:52 and
    // 03:14:07, and the loop would not reach them.
    std::vector<std::int64_t> counts{smallest, largest, -1, 0};
    // Division rounds towards zero, so smallest / 86400 is -24855, a midnight after the smallest
    // count. One day less starts the loop before the range, and the check inside drops what falls
    // outside it.
    const std::int64_t firstDay = smallest / 86400 - 1;
    for (std::int64_t day = firstDay; day * 86400 <= largest + 1; ++day) {
        // Two of these fall in the last minute of the day before, two in the first minute of the
        // new day and one in the minute after that.
        for (const std::int64_t offset : {-60, -1, 0, 1, 60}) {
            const std::int64_t seconds = day * 86400 + offset;
            if (seconds >= smallest && seconds <= largest) counts.push_back(seconds);
        }
    }
    expectAgreement(counts);
}

TEST(SecondsToDate, AgreesOnASampleOfTheWholeRange) {
    std::vector<std::int64_t> counts;
    // A fixed start makes the sample the same in each run, so a failure can be repeated. The
    // unsigned product wraps modulo 2^32 by rule.
    std::uint32_t state = 12345;
    for (int i = 0; i < 300000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The upper half of the unsigned values turns negative here, which brings in the dates
        // before 1970.
        counts.push_back(static_cast<std::int32_t>(state));
    }
    expectAgreement(counts);
}

// Unlike CalendarDate this text keeps the seconds and the full year. The pairs such as 3599 and
// 3600 sit on either side of a carry from one unit into the next.
TEST(IsoDateTime, KnownDates) {
    const struct {
        std::int32_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {59, "1970-01-01T00:00:59Z"},
        {3599, "1970-01-01T00:59:59Z"},
        {3600, "1970-01-01T01:00:00Z"},
        {3659, "1970-01-01T01:00:59Z"},
        {48659, "1970-01-01T13:30:59Z"},
        {86399, "1970-01-01T23:59:59Z"},
        {68169600, "1972-02-29T00:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {1546300800, "2019-01-01T00:00:00Z"},
        {2147483647, "2038-01-19T03:14:07Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {std::numeric_limits<std::int32_t>::min(), "1901-12-13T20:45:52Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(isoDateTime(c.seconds), c.text);
    }
}

// Dates one after the other: within a day, across midnight, back to an earlier day, and the limits
// of the count; each text is the one a date gets on its own.
TEST(IsoDateTime, DatesInTurnGetTheirOwnTexts) {
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    // The order is what is tested. 1546300800 is midnight on 1 January 2019 and 1546387200 the
    // next one; the list goes to the last second of a day, over midnight, back again and out to
    // both limits. Later entries cross an hour, from 1546304399 (00:59:59) to 1546304400
    // (01:00:00), and end at 23:59 and then 23:00 of the same day.
    const std::int32_t dates[] = {1546300800, 1546300859, 1546387199, 1546387200, 1546387201,
                                  1546300800, 1546387200, 0,          -1,         -86400,
                                  -86401,     low,        low + 1,    high,       high - 86400,
                                  high,       59,         3600,       86399,      1546304399,
                                  1546304400, 1546307999, 1546304400, 1546300800, 1546387140,
                                  1546383600};
    // One object for the whole loop, so whatever it keeps from one date is there when the next is
    // written. A new one for each date would test nothing about turns.
    IsoDateTimes texts;
    for (const std::int32_t seconds : dates) {
        SCOPED_TRACE(seconds);
        // One character longer than the text. The '#' in the last place must still be there
        // afterwards, which shows that nothing is written past isoDateTimeLength.
        std::array<char, isoDateTimeLength + 1> written{};
        written.back() = '#';
        char* end = writeIsoDateTime(written.data(), texts, seconds);
        // The returned pointer marks the end of the text, so no closing null is needed. The
        // expected text comes from isoDateTime(), which is held to the C library in the tests
        // below.
        EXPECT_EQ(std::string(written.data(), end), isoDateTime(seconds));
        EXPECT_EQ(written.back(), '#');
    }
}

// Does for the ISO texts what expectAgreement() does for CalendarDate, with the same demand on the
// range and the same stop at the first difference.
void expectIsoAgreement(const std::vector<std::int64_t>& counts) {
    for (const std::int64_t seconds : counts) {
        const auto count = static_cast<std::int32_t>(seconds);
        if (isoDateTime(count) != testing::libraryIsoDate(count)) {
            ADD_FAILURE() << count << " gives " << isoDateTime(count) << ", the C library "
                          << testing::libraryIsoDate(count);
            return;
        }
    }
}

TEST(IsoDateTime, AgreesWithTheCLibraryOnASampleOfTheWholeRange) {
    std::vector<std::int64_t> counts;
    // Another start than in the sample for CalendarDate, with the same steps, so the two tests try
    // different counts.
    std::uint32_t state = 54321;
    for (int i = 0; i < 300000; ++i) {
        state = state * 1664525u + 1013904223u;
        counts.push_back(static_cast<std::int32_t>(state));
    }
    expectIsoAgreement(counts);
}

// The seconds either side of every midnight, and of the last second of each minute, 1901 to 2038.
TEST(IsoDateTime, AgreesWithTheCLibraryAtEveryDayBoundary) {
    std::vector<std::int64_t> counts{smallest, largest};
    for (std::int64_t day = smallest / 86400 - 1; day * 86400 <= largest + 1; ++day) {
        // Seen from midnight, -61 is 23:58:59 and -1 is 23:59:59, the ends of the last two minutes
        // of a day, and 59 is the end of the first minute of the next.
        for (const std::int64_t offset : {-61, -1, 0, 1, 59}) {
            const std::int64_t seconds = day * 86400 + offset;
            // Needed at both ends: the first and last days reach beyond what 32 bits hold, and
            // narrowing would turn such a count into another date.
            if (seconds >= smallest && seconds <= largest) counts.push_back(seconds);
        }
    }
    expectIsoAgreement(counts);
}

}  // namespace
}  // namespace vesk
