#include "analysis/list_pass.hpp"

#include <cstdint>

#include "analysis/block_workers.hpp"
#include "analysis/message_line.hpp"

namespace vesk {

namespace {

// Each worker writes lines at about half the pace of one thread alone (on a virtual machine of 15
// threads); four bring the list to about three times the block-read floor, and each more costs
// the memory of a block and its lines (about 0.6 MB).
constexpr int mostWorkers = 4;

struct ListRules {
    LineForm form;
    const MessageFilter& filter;
    bool filtered;
};

void writeLines(ListLines& lines, const BlockRecords& records, const ListRules& rules) {
    clearLines(lines.buffer);
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const RecordBytes bytes = heldRecord(*records.block, k);
        if (rules.filtered && !passesFilter(rules.filter, bytes)) continue;
        if (rules.form == LineForm::json) {
            appendJsonLine(lines, k - 1, bytes);
        } else {
            appendRowLine(lines, k - 1, bytes);
        }
    }
}

}  // namespace

int listWorkers(int processors) {
    return passWorkers(processors, mostWorkers);
}

void passListLines(const MessageDirectory& directory, LineForm form, const MessageFilter& filter,
                   int workers, const std::function<bool(std::string_view lines)>& write) {
    const ListRules rules{form, filter, anyFilter(filter)};
    passBlocksInParts(
        // Each part's buffer grows to its block's lines the first time, so that a part never used
        // (the calling thread's, while the workers take every block) costs nothing.
        directory, workers, PassRange{}, ListLines{},
        [&rules](ListLines& lines, const BlockRecords& records) {
            writeLines(lines, records, rules);
        },
        // A block whose messages all failed the filter has nothing to write, maybe not even a
        // buffer yet.
        [&write](const ListLines& lines, const BlockRecords&) {
            return lines.buffer.used == 0 || write(bufferedLines(lines.buffer));
        });
}

}  // namespace vesk
