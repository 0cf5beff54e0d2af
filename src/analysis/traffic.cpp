/*
 * Counts a directory's messages into four grouping tables, in shares among workers, and turns
 * filled tables into the lists of a Traffic. The tables are told apart by position, in the order
 * of trafficFields, and that order links trafficTables, addTables and trafficOf.
 * countTrafficInShares yields the tables and how the pass ended; trafficOf then consumes them.
 */
#include "analysis/traffic.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace vesk {

namespace {

FieldCounts lastOf(GroupTable table, std::int64_t periods) {
    // The range is worked out first, because the next line moves the table away.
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
    // Months are derived from the day table, so this must precede the move of tables[0] below.
    GroupTable months = monthsOfDays(tables[0]);
    return Traffic{lastOf(std::move(tables[0]), shape.periods),
                   lastOf(std::move(months), shape.periods),
                   busiestOf(std::move(tables[1]), shape.busiest),
                   busiestOf(std::move(tables[2]), shape.busiest),
                   busiestOf(std::move(tables[3]), shape.busiest)};
}

namespace {

// A share's tables, made where its worker first adds to them.
using SharedTables = std::shared_ptr<TrafficTables>;

void addTables(TrafficTables& into, const TrafficTables& part) {
    for (std::size_t i = 0; i < into.size(); ++i) addTable(into[i], part[i]);
}

}  // namespace

SharedTraffic countTrafficInShares(const MessageDirectory& directory, int workers,
                                   std::chrono::milliseconds every, const ShareWatch& watch) {
    std::optional<TrafficTables> whole;
    SharedTraffic shared;
    shared.end = passSharesWatchedInParts(
        directory, workers, PassRange{}, SharedTables{},
        [](SharedTables& part, const BlockRecords& records) {
            // The pass starts from a null pointer, so a share without blocks builds no tables.
            if (!part) part = std::make_shared<TrafficTables>(trafficTables());
            for (std::int64_t k = records.begin; k < records.end; ++k) {
                const RecordBytes bytes = heldRecord(*records.block, k);
                countMessage(*part, bytes);
            }
        },
        [&whole](SharedTables& part) { takeSharedPart(whole, part, addTables); }, every, watch);
    // With no part taken, fresh empty tables are returned; after notShared, countTraffic counts
    // into them on one thread.
    shared.tables = whole ? std::move(*whole) : trafficTables();
    return shared;
}

}  // namespace vesk
