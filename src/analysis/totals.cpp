#include "analysis/totals.hpp"

#include "analysis/block_workers.hpp"

namespace vesk {

namespace {

template <typename Number>
void addCounters(Totals<Number>& into, const Totals<Number>& part) {
    Number Totals<Number>::*const counters[] = {
        &Totals<Number>::typeB,        &Totals<Number>::typeP,   &Totals<Number>::totalSize,
        &Totals<Number>::statusDollar, &Totals<Number>::statusF, &Totals<Number>::statusX,
        &Totals<Number>::statusY,      &Totals<Number>::statusA, &Totals<Number>::statusK,
        &Totals<Number>::atEu,         &Totals<Number>::atWw};
    for (Number Totals<Number>::*const counter : counters) into.*counter += part.*counter;
}

// Adds to `result` every message of the block's records that `takes(bytes)`, with its type and
// status. A `takes` that is always true is inlined away, and the pass is the plain one.
template <typename Takes>
void totalRecords(DirectoryTotals& result, const BlockRecords& records, Takes takes) {
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const RecordBytes bytes = heldRecord(*records.block, k);
        if (!takes(bytes)) continue;
        result.messages += 1;
        countRecord(result.totals, bytes);
        result.types[static_cast<unsigned char>(bytes[statisticsPlace::type])] += 1;
        result.statuses[static_cast<unsigned char>(bytes[statisticsPlace::status])] += 1;
    }
}

template <typename Takes>
DirectoryTotals totalMessages(const MessageDirectory& directory, int workers, Takes takes) {
    DirectoryTotals result;
    passSharesInParts(
        directory, workers, PassRange{}, DirectoryTotals{},
        [&takes](DirectoryTotals& part, const BlockRecords& records) {
            totalRecords(part, records, takes);
        },
        [&result](const DirectoryTotals& part) { addTotals(result, part); });
    return result;
}

}  // namespace

void addTotals(DirectoryTotals& into, const DirectoryTotals& part) {
    into.messages += part.messages;
    addCounters(into.totals, part.totals);
    for (std::size_t code = 0; code < into.types.size(); ++code) {
        into.types[code] += part.types[code];
        into.statuses[code] += part.statuses[code];
    }
}

DirectoryTotals totalDirectory(const MessageDirectory& directory, const MessageFilter& filter,
                               int workers) {
    // Without a filter, the pass tests nothing: a script's totals take as long as F1's.
    if (anyFilter(filter)) {
        return totalMessages(directory, workers,
                             [&filter](RecordBytes bytes) { return passesFilter(filter, bytes); });
    }
    return totalMessages(directory, workers, [](RecordBytes) { return true; });
}

}  // namespace vesk
