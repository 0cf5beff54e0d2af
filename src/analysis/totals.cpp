#include "analysis/totals.hpp"

namespace vesk {

DirectoryTotals totalDirectory(MessageDirectory& directory) {
    DirectoryTotals result;
    result.messages = addUpMessages(directory, result.totals, [](std::int64_t) {});
    return result;
}

}  // namespace vesk
