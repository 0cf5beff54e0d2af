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

}  // namespace vesk::testing
