#include "analysis/totals.hpp"

namespace vesk {

DirectoryTotals totalDirectory(MessageDirectory& directory) {
    DirectoryTotals result;
    const auto count = [&result](std::int64_t, RecordBytes bytes) {
        countRecord(result.totals, bytes);
        result.types[static_cast<unsigned char>(bytes[statisticsPlace::type])] += 1;
        result.statuses[static_cast<unsigned char>(bytes[statisticsPlace::status])] += 1;
        return true;
    };
    result.messages = passMessages(
        directory, [](std::int64_t) {}, count);
    return result;
}

}  // namespace vesk
