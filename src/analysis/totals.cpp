#include "analysis/totals.hpp"

namespace vesk {

DirectoryTotals totalDirectory(MessageDirectory& directory, const MessageFilter& filter) {
    DirectoryTotals result;
    const auto noRead = [](std::int64_t) {};
    // Without a filter, the pass tests nothing: a script's totals take as long as F1's.
    result.messages =
        anyFilter(filter)
            ? addUpMessages(directory, result.totals, noRead,
                            [&filter](RecordBytes bytes) { return passesFilter(filter, bytes); })
            : addUpMessages(directory, result.totals, noRead);
    return result;
}

}  // namespace vesk
