#include "analysis/block_workers.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>

#include "system/processors.hpp"
#include "system/signal_cleanup.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {

namespace {

constexpr int mostCountWorkers = 4;

// What the block read at `first` holds of the pass's range.
BlockRecords recordsWithin(const RecordBlock& block, PassRange range) {
    const std::int64_t end = std::min(block.firstRecord + block.wholeRecords, range.end);
    return {&block, block.firstRecord, std::max(end, block.firstRecord)};
}

// The block is the pass's last whole block: the file ends inside it, or the range does.
bool endsWholeBlocks(const RecordBlock& block, PassRange range) {
    return block.wholeRecords < blockRecords || block.firstRecord + block.wholeRecords >= range.end;
}

// Where the pass goes on alone after that block: from its end, unless the range ends in it.
std::int64_t restAfter(const RecordBlock& block, PassRange range) {
    const std::int64_t end = block.firstRecord + block.wholeRecords;
    return end >= range.end ? 0 : end;
}

struct PassRules {
    const MessageDirectory& directory;
    PassRange range;
    const BlockWork& work;
};

// A worker reads the blocks it is given, each at its own place in the file, and works on them.
// The semaphores order everything between the two threads: the block, `stop` and `failure` are
// only touched by the one whose turn it is. (A second block for each worker, so that it never
// waits to be handed the next, gained a tenth for the lists and cost 2.4 MB.)
struct Worker {
    std::size_t slot = 0;
    int processor = -1;  // the one it is held to, if any
    std::int64_t first = 0;
    RecordBlock block;
    std::binary_semaphore start{0};
    std::binary_semaphore done{0};
    bool busy = false;  // given, and its part not taken yet (only the calling thread reads it)
    bool stop = false;
    std::exception_ptr failure;
    std::thread thread;
};

// A thread that waits for its next block, or for a worker's part, tries again for a while (about
// as long as a block takes) before it sleeps. Put to sleep, a thread woken by another is mostly
// started on the processor of the one that woke it and waits there while another processor stays
// idle: on two processors the two threads took turns on one, block after block.
constexpr int waitingTries = 3000;

void acquireSoon(std::binary_semaphore& semaphore) {
    for (int i = 0; i < waitingTries; ++i) {
        if (semaphore.try_acquire()) return;
#if defined(__SSE2__)
        _mm_pause();
#endif
    }
    semaphore.acquire();
}

void readAndWork(const PassRules& rules, std::size_t slot, RecordBlock& block, std::int64_t first) {
    readBlock(rules.directory, block, first);
    rules.work(slot, recordsWithin(block, rules.range));
}

void work(Worker& worker, const PassRules& rules) {
    const HeldToProcessor held(worker.processor);
    for (;;) {
        acquireSoon(worker.start);
        if (worker.stop) return;
        try {
            readAndWork(rules, worker.slot, worker.block, worker.first);
        } catch (...) {
            worker.failure = std::current_exception();
        }
        worker.done.release();
    }
}

// A block beyond the pass's end: whatever came of it, a failure too, the pass reads that part of
// the file again.
void drop(Worker& worker) {
    if (!worker.busy) return;
    worker.done.acquire();
    worker.busy = false;
    worker.failure = nullptr;
}

// The workers started, each waiting for a block; ended and joined on every way out, an exception
// included, once each has finished the block it has.
class Workers {
  public:
    // No memory for the next worker, while some run already, ends and joins those before the
    // failure goes on: a thread destroyed unjoined would abort the program.
    Workers(int count, const PassRules& rules, const std::vector<int>& processors) {
        try {
            start(count, rules, processors);
        } catch (...) {
            endAll();
            throw;
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() { endAll(); }
    std::size_t size() const { return workers_.size(); }
    Worker& operator[](std::size_t i) { return *workers_[i]; }

  private:
    void start(int count, const PassRules& rules, const std::vector<int>& processors) {
        workers_.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            auto worker = std::make_unique<Worker>();
            worker->slot = static_cast<std::size_t>(i);
            if (!processors.empty()) {
                worker->processor = processors[static_cast<std::size_t>(i + 1) % processors.size()];
            }
            try {
                worker->thread = workerThread(work, std::ref(*worker), std::cref(rules));
            } catch (const std::system_error&) {
                return;  // as many as the system would start, maybe none
            }
            workers_.push_back(std::move(worker));
        }
    }

    void endAll() noexcept {
        for (const auto& worker : workers_) {
            drop(*worker);
            worker->stop = true;
            worker->start.release();
            worker->thread.join();
        }
        workers_.clear();
    }

    std::vector<std::unique_ptr<Worker>> workers_;
};

void give(Worker& worker, std::int64_t first) {
    worker.first = first;
    worker.busy = true;
    worker.start.release();
}

// The worker's block, once it has read it and made its part.
const RecordBlock& take(Worker& worker) {
    acquireSoon(worker.done);
    worker.busy = false;
    if (worker.failure) std::rethrow_exception(std::exchange(worker.failure, nullptr));
    return worker.block;
}

// From record `first` on, one block after the other, up to the first read without a whole record
// or the range's end.
void passAlone(const PassRules& rules, std::size_t slot, std::int64_t first,
               const BlockTake& takePart) {
    RecordBlock block;
    const PassRange range = rules.range;
    while (first < range.end) {
        readAndWork(rules, slot, block, first);
        if (block.wholeRecords == 0) return;
        if (!takePart(slot, recordsWithin(block, range))) return;
        first += block.wholeRecords;
    }
}

// Whether to go on after a block's part was taken: -1 to go on, else where the pass goes on
// alone (0 when it is over).
std::int64_t afterPart(bool goOn, const RecordBlock& block, PassRange range) {
    if (!goOn) return 0;
    return endsWholeBlocks(block, range) ? restAfter(block, range) : -1;
}

// The calling thread's own turn, where it reads and works on a block itself, held until its
// next turn, when every block before it has been taken.
struct OwnTurn {
    const PassRules& rules;
    std::size_t slot;
    RecordBlock block;
    bool held = false;
};

std::int64_t takeOwn(OwnTurn& own, PassRange range, const BlockTake& takePart) {
    if (!own.held) return -1;
    own.held = false;
    return afterPart(takePart(own.slot, recordsWithin(own.block, range)), own.block, range);
}

// The workers are given the blocks in turn, and before a worker is given its next block the part
// of its last one is taken, so that the parts are taken in the file's order while the others work.
// The calling thread takes a turn after the workers' and works on its block itself: handing the
// parts on takes it little, and on a machine of few processors it is one of the few.
// Returns where the pass goes on alone, or 0 when it is over.
std::int64_t passWholeBlocks(Workers& workers, PassRange range, const BlockTake& takePart,
                             OwnTurn& own) {
    const std::size_t turns = workers.size() + 1;
    std::int64_t next = range.first;
    std::int64_t rest = -1;
    for (std::size_t turn = 0; rest < 0; turn = (turn + 1) % turns) {
        const bool mine = turn == workers.size();
        if (mine) {
            rest = takeOwn(own, range, takePart);
        } else if (workers[turn].busy) {
            const RecordBlock& block = take(workers[turn]);
            rest =
                afterPart(takePart(workers[turn].slot, recordsWithin(block, range)), block, range);
        }
        if (rest >= 0 || next >= range.end) continue;
        const std::int64_t first = std::exchange(next, next + blockRecords);
        if (!mine) {
            give(workers[turn], first);
            continue;
        }
        readAndWork(own.rules, own.slot, own.block, first);
        own.held = true;
    }
    for (std::size_t i = 0; i < workers.size(); ++i) drop(workers[i]);
    return rest;
}

// Where the workers and the calling thread take every processor of the process's mask, each is
// held to one of its own, the calling thread to the first: woken one by the other, they would
// otherwise share a processor (see acquireSoon). Where processors are left over, none is held, so
// that a processor another program keeps busy is not the pass's only one.
std::vector<int> processorsToHold(int workers) {
    if (workers <= 0) return {};
    std::vector<int> processors = usableProcessorNumbers();
    if (processors.size() < 2 || processors.size() > static_cast<std::size_t>(workers) + 1) {
        return {};
    }
    return processors;
}

// ---- Shares.

// A worker's share is at least this many blocks (about 4 MB): below that, starting the thread
// costs more than the share's reading and counting.
constexpr std::int64_t leastShareBlocks = 16;

// Where a share runs and where it met the file's end, if it did before its own end.
struct Share {
    std::size_t slot = 0;
    PassRange range;
    std::int64_t fileEnd = 0;  // 0: the share was whole
    std::exception_ptr failure;
};

// What the shares' threads and the calling thread share while they count: whether to stop before
// the next block, and how many are still at work, the calling thread's own start counted as one so
// that a share done before the next is started never looks like the last.
struct ShareRun {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> running{1};
    std::binary_semaphore finished{0};  // released by the last one done

    bool goOn() const { return !stop.load(std::memory_order_relaxed); }
    void done() {
        if (running.fetch_sub(1, std::memory_order_acq_rel) == 1) finished.release();
    }
};

// From the share's first record, block after block, each read where the last one's whole records
// end, up to the share's end, the first read without a whole record, or `goOn()` false before a
// block. Returns where the file ended, or 0 when the share reached its own end or stopped.
template <typename GoOn>
std::int64_t addBlocks(const MessageDirectory& directory, std::size_t slot, PassRange range,
                       const BlockWork& add, GoOn goOn) {
    RecordBlock block;
    for (std::int64_t first = range.first; first < range.end; first += block.wholeRecords) {
        if (!goOn()) return 0;
        readBlock(directory, block, first);
        if (block.wholeRecords == 0) return first;
        add(slot, recordsWithin(block, range));
    }
    return 0;
}

void addShare(const MessageDirectory& directory, Share& share, const BlockWork& add,
              ShareRun& run) {
    try {
        share.fileEnd =
            addBlocks(directory, share.slot, share.range, add, [&run] { return run.goOn(); });
    } catch (...) {
        share.failure = std::current_exception();
    }
    run.done();
}

// The records `range.first` on, as the file holds them now, in `count` shares of whole blocks;
// the last reaches to the range's end.
std::vector<Share> splitShares(const MessageDirectory& directory, PassRange range, int count) {
    const std::int64_t held = std::min(wholeRecords(directory) + 1, range.end) - range.first;
    const std::int64_t blocks = std::max<std::int64_t>(held, 0) / blockRecords;
    const std::int64_t shares = std::clamp<std::int64_t>(blocks / leastShareBlocks, 1, count);
    std::vector<Share> split(static_cast<std::size_t>(shares));
    for (std::int64_t i = 0; i < shares; ++i) {
        Share& share = split[static_cast<std::size_t>(i)];
        share.slot = static_cast<std::size_t>(i);
        share.range.first = range.first + blocks * i / shares * blockRecords;
        share.range.end =
            i + 1 == shares ? range.end : range.first + blocks * (i + 1) / shares * blockRecords;
    }
    return split;
}

// The shares of a pass with workers, or none where one thread alone makes it.
std::vector<Share> sharesOf(const MessageDirectory& directory, int workers, PassRange range) {
    if (workers <= 1 || range.first >= range.end) return {};
    std::vector<Share> shares = splitShares(directory, range, workers);
    if (shares.size() <= 1) return {};
    return shares;
}

// The shares' threads, joined on every way out.
class ShareThreads {
  public:
    ShareThreads() = default;
    ShareThreads(const ShareThreads&) = delete;
    ShareThreads& operator=(const ShareThreads&) = delete;
    ~ShareThreads() { join(); }
    bool start(const MessageDirectory& directory, Share& share, const BlockWork& add,
               ShareRun& run) {
        try {
            threads_.push_back(workerThread(addShare, std::cref(directory), std::ref(share),
                                            std::cref(add), std::ref(run)));
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    void join() {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    std::vector<std::thread> threads_;
};

// A thread for each share in turn, as many as the system would start; returns how many. The
// calling thread's own count is dropped once all are started.
std::size_t startShares(ShareThreads& threads, const MessageDirectory& directory,
                        std::vector<Share>& shares, const BlockWork& add, ShareRun& run) {
    std::size_t started = 0;
    for (; started < shares.size(); ++started) {
        run.running.fetch_add(1, std::memory_order_relaxed);
        if (!threads.start(directory, shares[started], add, run)) {
            run.running.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
    }
    run.done();
    return started;
}

// The shares taken in order up to the first that met the file's end; returns where the pass goes
// on alone from, or 0 when it is over.
std::int64_t takeShares(std::vector<Share>& shares, std::size_t started, const ShareTake& take) {
    for (std::size_t i = 0; i < started; ++i) {
        Share& share = shares[i];
        if (share.failure) std::rethrow_exception(share.failure);
        take(share.slot);
        if (share.fileEnd != 0) return share.fileEnd;
    }
    return started == shares.size() ? 0 : shares[started].range.first;
}

// Watches until the shares are done, or until the watch says to stop; returns whether they are.
// A watch that fails (the program is ending) stops the workers too, before they are joined.
bool watchShares(ShareRun& run, std::chrono::milliseconds every, const ShareWatch& watch) {
    try {
        do {
            if (!watch()) {
                run.stop.store(true, std::memory_order_relaxed);
                return false;
            }
        } while (!run.finished.try_acquire_for(every));
    } catch (...) {
        run.stop.store(true, std::memory_order_relaxed);
        throw;
    }
    return true;
}

}  // namespace

int passWorkers(int processors, int most) {
    return processors <= 1 ? 0 : std::min(processors, most);
}

int countWorkers(int processors) {
    return passWorkers(processors, mostCountWorkers);
}

void passBlocks(const MessageDirectory& directory, int workers, PassRange range,
                const BlockWork& work, const BlockTake& take) {
    if (range.first >= range.end) return;
    const PassRules rules{directory, range, work};
    const std::vector<int> processors = processorsToHold(workers);
    const HeldToProcessor held(processors.empty() ? -1 : processors.front());
    Workers started(workers, rules, processors);
    const std::size_t own = static_cast<std::size_t>(std::max(workers, 0));
    OwnTurn ownTurn{rules, own, {}};
    const std::int64_t rest =
        started.size() == 0 ? range.first : passWholeBlocks(started, range, take, ownTurn);
    if (rest != 0) passAlone(rules, own, rest, take);
}

void passShares(const MessageDirectory& directory, int workers, PassRange range,
                const BlockWork& add, const ShareTake& take) {
    if (range.first >= range.end) return;
    const std::size_t own = static_cast<std::size_t>(std::max(workers, 0));
    std::int64_t rest = range.first;
    std::vector<Share> shares = sharesOf(directory, workers, range);
    if (!shares.empty()) {
        ShareRun run;
        ShareThreads threads;
        const std::size_t started = startShares(threads, directory, shares, add, run);
        threads.join();
        rest = takeShares(shares, started, take);
    }
    if (rest == 0) return;
    // Alone: on from `rest` as one thread, the records the server adds meanwhile taken too.
    addBlocks(directory, own, {rest, range.end}, add, [] { return true; });
    take(own);
}

WatchedShares passSharesWatched(const MessageDirectory& directory, int workers, PassRange range,
                                const BlockWork& add, const ShareTake& take,
                                std::chrono::milliseconds every, const ShareWatch& watch) {
    std::vector<Share> shares = sharesOf(directory, workers, range);
    if (shares.empty()) return WatchedShares::notShared;
    std::int64_t rest = 0;
    {
        ShareRun run;
        ShareThreads threads;
        const std::size_t started = startShares(threads, directory, shares, add, run);
        const bool done = watchShares(run, every, watch);
        threads.join();
        if (!done) return WatchedShares::stopped;
        rest = takeShares(shares, started, take);
    }
    if (rest == 0) return WatchedShares::counted;
    bool left = false;
    addBlocks(directory, static_cast<std::size_t>(workers), {rest, range.end}, add, [&] {
        left = left || !watch();
        return !left;
    });
    if (left) return WatchedShares::stopped;
    take(static_cast<std::size_t>(workers));
    return WatchedShares::counted;
}

}  // namespace vesk
