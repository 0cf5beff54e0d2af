#include "analysis/totals.hpp"

namespace vesk {

namespace {

// Adds to `result` every message that `takes(bytes)`, with its type and status. A `takes` that is
// always true is inlined away, and the pass is the plain one.
template <typename Takes>
void totalMessages(MessageDirectory& directory, DirectoryTotals& result, Takes takes) {
    const auto count = [&](std::int64_t, RecordBytes bytes) {
        if (!takes(bytes)) return true;
        result.messages += 1;
        countRecord(result.totals, bytes);
        result.types[static_cast<unsigned char>(bytes[statisticsPlace::type])] += 1;
        result.statuses[static_cast<unsigned char>(bytes[statisticsPlace::status])] += 1;
        return true;
    };
    passMessages(
        directory, [](std::int64_t) {}, count);
}

}  // namespace

DirectoryTotals totalDirectory(MessageDirectory& directory, const MessageFilter& filter) {
    DirectoryTotals result;
    // Without a filter, the pass tests nothing: a script's totals take as long as F1's.
    if (anyFilter(filter)) {
        totalMessages(directory, result,
                      [&filter](RecordBytes bytes) { return passesFilter(filter, bytes); });
    } else {
        totalMessages(directory, result, [](RecordBytes) { return true; });
    }
    return result;
}

}  // namespace vesk
