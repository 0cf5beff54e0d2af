// The traffic of a directory at a glance: its messages a day and a month, and its busiest senders,
// distributions and recipients, all from one pass, by the grouping of --count-by.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "analysis/block_workers.hpp"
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

// The tables of a pass in shares, as passSharesWatched makes it: each worker counts its share into
// tables of its own, and they are added up in the file's order once all are done, so that they
// hold what one thread alone would have counted.
struct SharedTraffic {
    WatchedShares end = WatchedShares::notShared;
    TrafficTables tables;
};
SharedTraffic countTrafficInShares(const MessageDirectory& directory, int workers,
                                   std::chrono::milliseconds every, const ShareWatch& watch);

// One pass over every message of the directory as it is now; nothing when it was left. With
// workers, in shares while the calling thread is given `watch()` as passSharesWatched gives it;
// without, or on a file of a few blocks, one thread alone, `beforeRead` and `goOn` as for
// countMessages.
template <typename BeforeRead, typename GoOn>
std::optional<Traffic> countTraffic(MessageDirectory& directory, TrafficShape shape, int workers,
                                    std::chrono::milliseconds every, const ShareWatch& watch,
                                    BeforeRead beforeRead, GoOn goOn) {
    SharedTraffic shared = countTrafficInShares(directory, workers, every, watch);
    if (shared.end == WatchedShares::stopped) return std::nullopt;
    if (shared.end == WatchedShares::notShared &&
        !countMessages(directory, shared.tables, MessageFilter{}, beforeRead, goOn)) {
        return std::nullopt;
    }
    return trafficOf(std::move(shared.tables), shape);
}

}  // namespace vesk
