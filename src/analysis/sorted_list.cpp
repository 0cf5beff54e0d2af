/*
 * Lists the messages that pass a filter in a chosen order: the places are sorted first, then each
 * record is read by its place and its line gathered in one reused buffer.
 */
#include "analysis/sorted_list.hpp"

#include <vector>

#include "analysis/message_line.hpp"

namespace vesk {

namespace {

constexpr std::size_t sortedChunk = std::size_t{1} << 20;

}  // namespace

void passSortedLines(MessageDirectory& directory, LineForm form, const MessageFilter& filter,
                     ListOrder order, const std::function<bool(std::string_view lines)>& write) {
    const std::vector<ListPlace> places = orderedMessages(directory, filter, order);
    ListLines lines{lineBuffer(sortedChunk), {}};
    for (const ListPlace place : places) {
        // Place 1 is record 2; a record that can't be read is left out.
        if (!readRecord(directory, std::int64_t{place} + 1)) continue;
        if (form == LineForm::json) {
            appendJsonLine(lines, place, directory.buffer);
        } else {
            appendRowLine(lines, place, directory.buffer);
        }
        if (lines.buffer.used < sortedChunk) continue;
        // A false from write ends the listing at once.
        if (!write(bufferedLines(lines.buffer))) return;
        clearLines(lines.buffer);
    }
    if (lines.buffer.used > 0) write(bufferedLines(lines.buffer));
}

}  // namespace vesk
