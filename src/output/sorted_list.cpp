/*
 * Sorts the places of the messages, not their records, then reads each record back and hands its
 * lines on in chunks.
 */
#include "output/sorted_list.hpp"

#include <memory>
#include <vector>

namespace vesk {

namespace {

constexpr std::size_t sortedChunk = std::size_t{1} << 20;

}  // namespace

void passSortedLines(MessageDirectory& directory, const MessageFilter& filter, ListOrder order,
                     const SinkMaker& makeSink,
                     const std::function<bool(std::string_view lines)>& write) {
    const std::vector<ListPlace> places = orderedMessages(directory, filter, order);
    const std::unique_ptr<MessageSink> sink = makeSink();
    for (const ListPlace place : places) {
        // Place 1 is record 2; the place is widened before one is added.
        if (!readRecord(directory, std::int64_t{place} + 1)) continue;
        sink->take(place, directory.buffer);
        // Tested after a whole message, so a chunk may run past the size.
        if (sink->lines().size() < sortedChunk) continue;
        if (!write(sink->lines())) return;
        sink->clear();
    }
    // The last, shorter chunk; its answer no longer matters.
    if (!sink->lines().empty()) write(sink->lines());
}

}  // namespace vesk
