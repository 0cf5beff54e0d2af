// The C library's own UTC calendar, the reference the program's dates are checked against.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::testing {

// "2019-01-01T00:00:00Z" for the seconds since 1970-01-01 00:00 UTC, from gmtime_r.
std::string libraryIsoDate(std::int32_t seconds);

}  // namespace vesk::testing
