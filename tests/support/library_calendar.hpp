// The C library's own UTC calendar, the reference the program's dates are checked against.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::testing {

// "2019-01-01T00:00:00Z" for the seconds since 1970-01-01 00:00 UTC, from gmtime_r.
std::string libraryIsoDate(std::int32_t seconds);
// The seconds since 1970-01-01 00:00 UTC of that moment, from timegm.
std::int64_t libraryUtcSeconds(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0);
// The same moment as a record's date field holds it.
std::int32_t utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace vesk::testing
