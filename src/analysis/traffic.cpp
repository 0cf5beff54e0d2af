#include "analysis/traffic.hpp"

#include <utility>

namespace vesk {

namespace {

FieldCounts lastOf(GroupTable table, std::int64_t periods) {
    const KeyRange range = lastPeriods(table, periods);
    return orderedCounts(std::move(table), range);
}

FieldCounts busiestOf(GroupTable table, std::size_t busiest) {
    FieldCounts counts = orderedCounts(std::move(table));
    keepFirst(counts, busiest);
    return counts;
}

}  // namespace

TrafficTables trafficTables() {
    TrafficTables tables;
    for (std::size_t i = 0; i < trafficFields.size(); ++i) tables[i] = groupTable(trafficFields[i]);
    return tables;
}

Traffic trafficOf(TrafficTables tables, TrafficShape shape) {
    GroupTable months = monthsOfDays(tables[0]);
    return Traffic{lastOf(std::move(tables[0]), shape.periods),
                   lastOf(std::move(months), shape.periods),
                   busiestOf(std::move(tables[1]), shape.busiest),
                   busiestOf(std::move(tables[2]), shape.busiest),
                   busiestOf(std::move(tables[3]), shape.busiest)};
}

}  // namespace vesk
