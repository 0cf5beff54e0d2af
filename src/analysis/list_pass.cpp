#include "analysis/list_pass.hpp"

#include <cstddef>
#include <cstdint>

#include "analysis/block_workers.hpp"
#include "analysis/message_line.hpp"

namespace vesk {

namespace {

// Each worker writes lines at about half the pace of one thread alone (on a virtual machine of 15
// threads); four bring the list to about three times the block-read floor.
constexpr int mostWorkers = 4;
// Room for a block's lines as most directories have them, about 250 bytes each; more grows.
constexpr std::size_t blockLineBytes = static_cast<std::size_t>(blockRecords) * 256;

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
        directory, workers, PassRange{}, ListLines{lineBuffer(blockLineBytes), {}},
        [&rules](ListLines& lines, const BlockRecords& records) {
            writeLines(lines, records, rules);
        },
        [&write](const ListLines& lines, const BlockRecords&) {
            return write(bufferedLines(lines.buffer));
        });
}

}  // namespace vesk
