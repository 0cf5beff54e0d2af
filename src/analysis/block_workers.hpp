// The passes over the directory that take workers: each worker reads a block of records at its own
// place in the file and works on it into a part of its own, and the calling thread takes the parts
// block after block in the file's order. Whatever the workers make, the pass takes it in the order
// one thread alone would make it, so a list writes the same bytes and a count adds up the same
// figures as one thread alone: the lists, the counts of --stats and the survey's collection share
// it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "directory/message_directory.hpp"

namespace vesk {

// The records of one block that a pass takes, `begin` to `end` (not included), which the block
// holds whole.
struct BlockRecords {
    const RecordBlock* block = nullptr;
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// Records `first`, first + 1, ... up to the first read that does not bring a whole record, and
// none from `end` on.
struct PassRange {
    std::int64_t first = 2;
    std::int64_t end = std::numeric_limits<std::int64_t>::max();
};

// The workers a pass takes on `processors` (those of the process's affinity mask), at most `most`:
// one a processor, for the thread that hands the parts on mostly waits for them. On one processor
// none, so that the pass is one thread's alone.
int passWorkers(int processors, int most);

// The workers of a pass that counts: reading the file is most of its work, and reading it in
// parallel pays up to a few readers.
int countWorkers(int processors);

// `work(slot, records)` makes the part of the block's records in part `slot`; it runs in the
// worker of that slot, so it may touch nothing else that another worker could. `take(slot,
// records)` is given each part in the file's order on the calling thread and returns whether to
// go on. Slots 0 to workers - 1 are the workers', slot `workers` the calling thread's own. A short
// block ends the pass of whole blocks; what the workers read beyond it is dropped and the pass
// goes on from its end as one thread alone would, so that the records the server adds meanwhile
// are taken as by any other pass. With no workers, or where none can be started, the calling
// thread works on every block itself. A worker's failure comes out of the pass as its exception.
using BlockWork = std::function<void(std::size_t slot, const BlockRecords& records)>;
using BlockTake = std::function<bool(std::size_t slot, const BlockRecords& records)>;
void passBlocks(const MessageDirectory& directory, int workers, PassRange range,
                const BlockWork& work, const BlockTake& take);

// A pass that counts: the records the file holds as the pass starts are split into one share a
// worker, each a run of whole blocks, the last share reaching on to the file's end; each worker
// adds its share's blocks to its slot's part with `add(slot, records)`, block after block, and
// `take(slot)` is given the parts in the file's order once the workers are done. A share that
// meets the file's end before its own ends the pass there: the shares after it are dropped and
// the pass goes on from that end as one thread alone would. The workers meet the calling thread
// only at the end, never once a block, so a busy machine that keeps a worker waiting for its
// processor costs that worker's time, not a wait at every block. With no workers, or a file of
// a few blocks, the calling thread adds every block to slot `workers` itself.
using ShareTake = std::function<void(std::size_t slot)>;
void passShares(const MessageDirectory& directory, int workers, PassRange range,
                const BlockWork& add, const ShareTake& take);

// passShares while the calling thread looks on: `watch()` is called on it at once and then every
// `every` until the workers are done, so that a screen keeps its progress mark moving and its keys
// read, and once it returns false each worker stops before its next block, all are joined and no
// part is taken. Where the pass goes on alone after the shares, the calling thread watches between
// its blocks. Where passShares would add every block on the calling thread (no workers, a file of a
// few blocks), nothing is read and the pass is the caller's own, as it makes a pass of one thread.
enum class WatchedShares { counted, stopped, notShared };
using ShareWatch = std::function<bool()>;
WatchedShares passSharesWatched(const MessageDirectory& directory, int workers, PassRange range,
                                const BlockWork& add, const ShareTake& take,
                                std::chrono::milliseconds every, const ShareWatch& watch);

// A copy of `empty` for each worker's slot and the calling thread's.
template <typename Part>
std::vector<Part> partsOfSlots(int workers, const Part& empty) {
    return std::vector<Part>(static_cast<std::size_t>(workers < 0 ? 0 : workers) + 1, empty);
}

// The same with a part of type Part for each slot, each a copy of `empty`: `work(part, records)`
// makes it, `take(part, records)` takes it.
template <typename Part, typename Work, typename Take>
void passBlocksInParts(const MessageDirectory& directory, int workers, PassRange range,
                       const Part& empty, Work work, Take take) {
    std::vector<Part> parts = partsOfSlots(workers, empty);
    passBlocks(
        directory, workers, range,
        [&parts, &work](std::size_t slot, const BlockRecords& records) {
            work(parts[slot], records);
        },
        [&parts, &take](std::size_t slot, const BlockRecords& records) {
            return take(parts[slot], records);
        });
}

// passShares with a part of type Part for each slot, each a copy of `empty`: `add(part, records)`
// adds a block to it, `take(part)` takes it.
template <typename Part, typename Add, typename Take>
void passSharesInParts(const MessageDirectory& directory, int workers, PassRange range,
                       const Part& empty, Add add, Take take) {
    std::vector<Part> parts = partsOfSlots(workers, empty);
    passShares(
        directory, workers, range,
        [&parts, &add](std::size_t slot, const BlockRecords& records) {
            add(parts[slot], records);
        },
        [&parts, &take](std::size_t slot) { take(parts[slot]); });
}

// Takes a share's part into the whole, in the file's order: the first share's part becomes the
// whole and each later one is added to it with `add(whole, part)`. Each part goes once it is
// taken, so that the shares' tables do not all stand side by side until the end.
template <typename Whole, typename Add>
void takeSharedPart(std::optional<Whole>& whole, std::shared_ptr<Whole>& part, Add add) {
    if (!part) return;
    if (whole) {
        add(*whole, *part);
    } else {
        whole.emplace(std::move(*part));
    }
    part.reset();
}

// passSharesWatched with a part of type Part for each slot, as passSharesInParts.
template <typename Part, typename Add, typename Take>
WatchedShares passSharesWatchedInParts(const MessageDirectory& directory, int workers,
                                       PassRange range, const Part& empty, Add add, Take take,
                                       std::chrono::milliseconds every, const ShareWatch& watch) {
    std::vector<Part> parts = partsOfSlots(workers, empty);
    return passSharesWatched(
        directory, workers, range,
        [&parts, &add](std::size_t slot, const BlockRecords& records) {
            add(parts[slot], records);
        },
        [&parts, &take](std::size_t slot) { take(parts[slot]); }, every, watch);
}

}  // namespace vesk
