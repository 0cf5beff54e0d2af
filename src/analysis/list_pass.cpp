#include "analysis/list_pass.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/block_workers.hpp"

namespace vesk {

namespace {

// The calling thread writes lines in its turn as the workers do, so a list takes one worker less
// than it has processors. Four workers and the calling thread bring a list to about 1.2 times the
// block-read floor on a virtual machine of 15 threads; seven to about 1.05, but each more costs
// the memory of a block and its lines (about 0.6 MB) against the lists' 8 MB.
constexpr int mostWorkers = 4;

// Starting a worker with its block and its lines' buffer costs about as much as writing a few
// blocks' lines. Measured on 15 processors: a list of 16 blocks (21,600 messages) was soonest with
// no worker, one of 64 as soon with two workers as with four at two thirds of the processor time,
// and one of 128 as soon with four. So a worker for each 32 blocks the directory holds at the
// start.
constexpr std::int64_t blocksAWorker = 32;

// A sink for each worker, made before the workers start; the calling thread's own when it first
// takes its turn, or once the pass goes on alone.
class Sinks {
  public:
    Sinks(int workers, const SinkMaker& makeSink)
        : makeSink_(makeSink), sinks_(static_cast<std::size_t>(workers < 0 ? 0 : workers) + 1) {
        for (std::size_t slot = 0; slot + 1 < sinks_.size(); ++slot) sinks_[slot] = makeSink();
    }
    MessageSink& at(std::size_t slot) {
        if (!sinks_[slot]) sinks_[slot] = makeSink_();
        return *sinks_[slot];
    }

  private:
    const SinkMaker& makeSink_;
    std::vector<std::unique_ptr<MessageSink>> sinks_;
};

void giveMessages(MessageSink& sink, const BlockRecords& records, const MessageFilter& filter,
                  bool filtered) {
    sink.clear();
    if (!filtered && records.begin < records.end) {
        sink.takeRun(records.begin - 1, heldRecord(*records.block, records.begin).data(),
                     static_cast<std::size_t>(records.end - records.begin));
        return;
    }
    for (std::int64_t k = records.begin; k < records.end; ++k) {
        const RecordBytes bytes = heldRecord(*records.block, k);
        if (filtered && !passesFilter(filter, bytes)) continue;
        sink.take(k - 1, bytes);
    }
}

}  // namespace

int listWorkers(int processors, std::int64_t records) {
    const std::int64_t paid = std::max<std::int64_t>(records, 0) / (blocksAWorker * blockRecords);
    const int machine = processors <= 1 ? 0 : std::min(processors - 1, mostWorkers);
    return static_cast<int>(std::min<std::int64_t>(machine, paid));
}

void passListLines(const MessageDirectory& directory, const MessageFilter& filter, int workers,
                   const SinkMaker& makeSink,
                   const std::function<bool(std::string_view lines)>& write) {
    const bool filtered = anyFilter(filter);
    Sinks sinks(workers, makeSink);
    passBlocks(
        directory, workers, PassRange{},
        [&](std::size_t slot, const BlockRecords& records) {
            giveMessages(sinks.at(slot), records, filter, filtered);
        },
        // A block whose messages all failed the filter has nothing to write.
        [&](std::size_t slot, const BlockRecords&) {
            const std::string_view lines = sinks.at(slot).lines();
            return lines.empty() || write(lines);
        });
}

}  // namespace vesk
