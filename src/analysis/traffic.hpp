// The traffic of a directory at a glance: its messages a day and a month, and its busiest senders,
// distributions and recipients, all from one pass, by the grouping of --count-by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "analysis/field_counts.hpp"

namespace vesk {

struct Traffic {
    FieldCounts days;    // the last days up to the newest message's, every one of them
    FieldCounts months;  // the same in months
    FieldCounts senders;
    FieldCounts distributions;  // the "@ BBS" texts
    FieldCounts recipients;
};

// How much of it is kept: how many days or months up to the newest, how many of the busiest.
struct TrafficShape {
    std::int64_t periods = 30;
    std::size_t busiest = 10;
};

// The tables of the pass, in the order of Traffic's members; the months come from the days.
inline constexpr std::array<CountField, 4> trafficFields{CountField::day, CountField::from,
                                                         CountField::at, CountField::to};
using TrafficTables = std::array<GroupTable, trafficFields.size()>;

TrafficTables trafficTables();
Traffic trafficOf(TrafficTables tables, TrafficShape shape);

// One pass over every message of the directory as it is now, `beforeRead` and `goOn` as for
// countMessages; nothing when `goOn` stopped it.
template <typename BeforeRead, typename GoOn>
std::optional<Traffic> countTraffic(MessageDirectory& directory, TrafficShape shape,
                                    BeforeRead beforeRead, GoOn goOn) {
    TrafficTables tables = trafficTables();
    if (!countMessages(directory, tables, MessageFilter{}, beforeRead, goOn)) return std::nullopt;
    return trafficOf(std::move(tables), shape);
}

}  // namespace vesk
