#include "analysis/list_pass.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// Each worker writes lines at about half the pace of one thread alone (on a virtual machine of 15
// threads); four bring the list to about three times the block-read floor.
constexpr int mostWorkers = 4;
struct ListRules {
    const MessageFilter& filter;
    bool filtered;
    const SinkMaker& makeSink;
};

// A block of records, the record it starts at, and the sink of those that pass.
struct Batch {
    explicit Batch(const ListRules& rules) : sink(rules.makeSink()) {}
    std::int64_t first = 0;
    RecordBlock block;
    std::unique_ptr<MessageSink> sink;
};

void writeLines(Batch& batch, const ListRules& rules) {
    batch.sink->clear();
    const RecordBlock& block = batch.block;
    for (std::int64_t k = block.firstRecord; k < block.firstRecord + block.wholeRecords; ++k) {
        const RecordBytes bytes = heldRecord(block, k);
        if (rules.filtered && !passesFilter(rules.filter, bytes)) continue;
        batch.sink->take(k - 1, bytes);
    }
}

// A block is short when the file ends inside it: the pass goes on from its end.
bool isShort(const RecordBlock& block) {
    return block.wholeRecords < blockRecords;
}

void readAndWrite(const MessageDirectory& directory, Batch& batch, const ListRules& rules) {
    readBlock(directory, batch.block, batch.first);
    writeLines(batch, rules);
}

// A worker reads the blocks it is given, each at its own place in the file, and writes their
// lines. The semaphores order everything between the two threads: the batch, `stop` and `failure`
// are only touched by the one whose turn it is. (A second batch for each worker, so that it never
// waits to be handed the next, gained a tenth and cost 2.4 MB.)
struct Worker {
    explicit Worker(const ListRules& rules) : batch(rules) {}
    Batch batch;
    std::binary_semaphore start{0};
    std::binary_semaphore done{0};
    bool busy = false;  // given, and its lines not taken yet (only the calling thread reads it)
    bool stop = false;
    std::exception_ptr failure;
    std::thread thread;
};

void work(Worker& worker, const MessageDirectory& directory, const ListRules& rules) {
    for (;;) {
        worker.start.acquire();
        if (worker.stop) return;
        try {
            readAndWrite(directory, worker.batch, rules);
        } catch (...) {
            worker.failure = std::current_exception();
        }
        worker.done.release();
    }
}

// A batch beyond the pass's end: whatever came of it, a failure too, the pass reads that part of
// the file again.
void drop(Worker& worker) {
    if (!worker.busy) return;
    worker.done.acquire();
    worker.busy = false;
    worker.failure = nullptr;
}

// The workers started, each waiting for a batch; ended and joined on every way out, an exception
// included, once each has finished the batch it has.
class Workers {
  public:
    Workers(int count, const MessageDirectory& directory, const ListRules& rules) {
        workers_.reserve(static_cast<std::size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            auto worker = std::make_unique<Worker>(rules);
            try {
                worker->thread =
                    std::thread(work, std::ref(*worker), std::cref(directory), std::cref(rules));
            } catch (const std::system_error&) {
                break;  // as many as the system would start, maybe none
            }
            workers_.push_back(std::move(worker));
        }
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers() {
        for (const auto& worker : workers_) {
            drop(*worker);
            worker->stop = true;
            worker->start.release();
            worker->thread.join();
        }
    }
    std::size_t size() const { return workers_.size(); }
    Worker& operator[](std::size_t i) { return *workers_[i]; }

  private:
    std::vector<std::unique_ptr<Worker>> workers_;
};

void give(Worker& worker, std::int64_t first) {
    worker.batch.first = first;
    worker.busy = true;
    worker.start.release();
}

// The worker's batch, once it has read it and written its lines.
const Batch& take(Worker& worker) {
    worker.done.acquire();
    worker.busy = false;
    if (worker.failure) std::rethrow_exception(std::exchange(worker.failure, nullptr));
    return worker.batch;
}

// From record `first` on, one block after the other, up to the first read without a whole record.
void passAlone(const MessageDirectory& directory, const ListRules& rules, std::int64_t first,
               const std::function<bool(std::string_view)>& write) {
    Batch batch(rules);
    batch.first = first;
    for (;;) {
        readAndWrite(directory, batch, rules);
        if (batch.block.wholeRecords == 0) return;
        if (!write(batch.sink->lines())) return;
        batch.first += batch.block.wholeRecords;
    }
}

// The workers are given the blocks in turn, and before a worker is given its next block the lines
// of its last one go out, so that they go out in the file's order while the others work. A short
// block ends the pass of whole blocks; what the workers read beyond it is dropped and the pass
// goes on from its end as one thread alone would, so that the records the server adds meanwhile
// are taken as by any other pass. Returns where that is, or 0 when a write stopped the pass.
std::int64_t passWholeBlocks(Workers& workers, const std::function<bool(std::string_view)>& write) {
    std::int64_t next = 2;
    std::int64_t end = 0;
    for (std::size_t turn = 0; end == 0; turn = (turn + 1) % workers.size()) {
        Worker& worker = workers[turn];
        if (worker.busy) {
            const Batch& batch = take(worker);
            if (!write(batch.sink->lines())) break;
            if (isShort(batch.block)) end = batch.first + batch.block.wholeRecords;
        }
        if (end == 0) give(worker, std::exchange(next, next + blockRecords));
    }
    for (std::size_t i = 0; i < workers.size(); ++i) drop(workers[i]);
    return end;
}

}  // namespace

int listWorkers(int processors) {
    return std::clamp(processors - 1, 0, mostWorkers);
}

void passListLines(const MessageDirectory& directory, const MessageFilter& filter, int workers,
                   const SinkMaker& makeSink,
                   const std::function<bool(std::string_view lines)>& write) {
    const ListRules rules{filter, anyFilter(filter), makeSink};
    Workers started(workers, directory, rules);
    const std::int64_t rest = started.size() == 0 ? 2 : passWholeBlocks(started, write);
    if (rest != 0) passAlone(directory, rules, rest, write);
}

}  // namespace vesk
