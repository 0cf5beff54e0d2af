// The counting passes' shares: every record once, the parts taken in the file's order whatever the
// number of workers, and a file cut while the workers read ends the pass where one thread alone
// would have ended it; watched, the calling thread looks on while they count and can stop them.
#include "analysis/block_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <thread>
#include <vector>

#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;
using Numbers = std::vector<std::int64_t>;

// The record numbers of a pass in the order the parts were taken.
Numbers sharedNumbers(const MessageDirectory& directory, int workers, PassRange range,
                      const BlockWork& alsoAdd = {}) {
    Numbers taken;
    passSharesInParts(
        directory, workers, range, Numbers{},
        [&](Numbers& part, const BlockRecords& records) {
            for (std::int64_t k = records.begin; k < records.end; ++k) part.push_back(k);
            if (alsoAdd) alsoAdd(0, records);
        },
        [&taken](const Numbers& part) { taken.insert(taken.end(), part.begin(), part.end()); });
    return taken;
}

Numbers from(std::int64_t first, std::int64_t last) {
    Numbers numbers(static_cast<std::size_t>(std::max<std::int64_t>(last - first + 1, 0)));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

// The record numbers of a watched pass in the order the parts were taken, and how it ended.
struct Watched {
    WatchedShares end;
    Numbers taken;
};

Watched watchedNumbers(const MessageDirectory& directory, int workers, PassRange range,
                       const BlockWork& alsoAdd, const ShareWatch& watch) {
    Watched watched{WatchedShares::notShared, {}};
    watched.end = passSharesWatchedInParts(
        directory, workers, range, Numbers{},
        [&](Numbers& part, const BlockRecords& records) {
            for (std::int64_t k = records.begin; k < records.end; ++k) part.push_back(k);
            if (alsoAdd) alsoAdd(0, records);
        },
        [&watched](const Numbers& part) {
            watched.taken.insert(watched.taken.end(), part.begin(), part.end());
        },
        std::chrono::milliseconds{1}, watch);
    return watched;
}

TEST(PassShares, EveryRecordOnceInTheFilesOrder) {
    ScratchDirectory scratch;
    const std::int64_t messages = 70 * blockRecords + 11;
    samples::writeDirectory(directoryFileName,
                            samples::realisticMessages(static_cast<int>(messages), 2), 50);
    const MessageDirectory directory = openDirectory();
    const std::int64_t last = messages + 1;
    for (const int workers : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(sharedNumbers(directory, workers, PassRange{}), from(2, last));
        // A range that ends inside a block, and one from the header on past the file's end.
        EXPECT_EQ(sharedNumbers(directory, workers, {1, 40 * blockRecords + 3}),
                  from(1, 40 * blockRecords + 2));
        EXPECT_EQ(sharedNumbers(directory, workers, {1, last + 500}), from(1, last));
    }
}

// The file is cut inside the first share as soon as its first block is added: the records of the
// shares after it, whatever their workers read, are dropped, and the pass ends at the cut.
TEST(PassShares, AFileCutInAnEarlierShareEndsThePassThere) {
    const std::int64_t messages = 64 * blockRecords;
    const std::int64_t cutAfter = 3 * blockRecords + 17;  // the whole records left
    for (const int workers : {0, 2, 4}) {
        SCOPED_TRACE(workers);
        ScratchDirectory scratch;
        samples::writeDirectory(directoryFileName,
                                samples::realisticMessages(static_cast<int>(messages), 4));
        const MessageDirectory directory = openDirectory();
        std::atomic<bool> cut{false};
        const BlockWork cutOnce = [&cut](std::size_t, const BlockRecords& records) {
            if (records.begin == 2 && !cut.exchange(true)) {
                std::filesystem::resize_file(directoryFileName,
                                             static_cast<std::uintmax_t>(cutAfter * recordLength));
            }
        };
        EXPECT_EQ(sharedNumbers(directory, workers, PassRange{}, cutOnce), from(2, cutAfter));
        if (workers < 2) continue;
        samples::writeDirectory(directoryFileName,
                                samples::realisticMessages(static_cast<int>(messages), 4));
        cut = false;
        const Watched watched =
            watchedNumbers(directory, workers, PassRange{}, cutOnce, [] { return true; });
        EXPECT_EQ(watched.end, WatchedShares::counted);
        EXPECT_EQ(watched.taken, from(2, cutAfter));
    }
}

// A directory of 70 blocks and a bit, enough for several shares.
const std::int64_t watchedMessages = 70 * blockRecords + 11;

void writeWatchedDirectory() {
    samples::writeDirectory(directoryFileName,
                            samples::realisticMessages(static_cast<int>(watchedMessages), 2), 50);
}

// The calling thread is watching while the workers count: no worker gets past its first block
// before the watch has been called three times, and yet every record comes once, in order.
TEST(PassSharesWatched, TheCallingThreadWatchesWhileTheWorkersCount) {
    ScratchDirectory scratch;
    writeWatchedDirectory();
    const MessageDirectory directory = openDirectory();
    for (const int workers : {2, 3, 7}) {
        SCOPED_TRACE(workers);
        std::atomic<int> looks{0};
        std::atomic<int> fewestSeen{3};
        // Bounded, so that a pass that watched only once the workers were done fails, not hangs.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds{5};
        const BlockWork waitForLooks = [&](std::size_t, const BlockRecords&) {
            while (looks.load() < 3 && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::yield();
            }
            if (looks.load() < 3) fewestSeen = looks.load();
        };
        const Watched watched = watchedNumbers(directory, workers, PassRange{}, waitForLooks, [&] {
            ++looks;
            return true;
        });
        EXPECT_EQ(watched.end, WatchedShares::counted);
        EXPECT_EQ(watched.taken, from(2, watchedMessages + 1));
        EXPECT_EQ(fewestSeen.load(), 3);
    }
}

// The watch says stop at its first call, or fails there (the program is ending), once each worker
// is in its first block: each stops before its next one, and no part is taken.
TEST(PassSharesWatched, AWatchThatSaysStopOrFailsEndsEveryWorkerBeforeItsNextBlock) {
    ScratchDirectory scratch;
    writeWatchedDirectory();
    const MessageDirectory directory = openDirectory();
    struct WatchFailed {};
    for (const bool fails : {false, true}) {
        for (const int workers : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << workers << (fails ? " fails" : " stops"));
            std::atomic<bool> stopped{false};
            std::atomic<int> blocks{0};
            // The watch's word reaches the pass's flag a moment after `stopped`: the worker
            // waits that moment out before it looks at the flag, long enough for a calling thread
            // that a loaded machine leaves waiting for a processor.
            const BlockWork waitForStop = [&](std::size_t, const BlockRecords&) {
                ++blocks;
                while (!stopped.load()) std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::seconds{1});
            };
            const ShareWatch watch = [&] {
                while (blocks.load() < workers) std::this_thread::yield();
                stopped = true;
                if (fails) throw WatchFailed{};
                return false;
            };
            if (fails) {
                EXPECT_THROW(watchedNumbers(directory, workers, PassRange{}, waitForStop, watch),
                             WatchFailed);
            } else {
                const Watched watched =
                    watchedNumbers(directory, workers, PassRange{}, waitForStop, watch);
                EXPECT_EQ(watched.end, WatchedShares::stopped);
                EXPECT_TRUE(watched.taken.empty());
            }
            EXPECT_EQ(blocks.load(), workers);  // 70 blocks: a share a worker, its first block
        }
    }
}

// Where one thread alone would make the pass, the watched pass reads nothing and says so.
TEST(PassSharesWatched, NoWorkersOrAFewBlocksLeaveThePassToTheCaller) {
    ScratchDirectory scratch;
    writeWatchedDirectory();
    const MessageDirectory directory = openDirectory();
    const struct {
        int workers;
        PassRange range;
    } cases[] = {{0, {}}, {1, {}}, {4, {2, 20 * blockRecords}}, {4, {5, 5}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workers);
        int looks = 0;
        const Watched watched = watchedNumbers(directory, c.workers, c.range, {}, [&looks] {
            ++looks;
            return true;
        });
        EXPECT_EQ(watched.end, WatchedShares::notShared);
        EXPECT_TRUE(watched.taken.empty());
        EXPECT_EQ(looks, 0);
    }
}

TEST(PassWorkers, NoneOnOneProcessorOneEachFromTwoOnUpToTheMost) {
    const struct {
        int processors;
        int most;
        int workers;
    } cases[] = {{0, 4, 0}, {1, 4, 0}, {2, 4, 2}, {3, 4, 3}, {9, 4, 4}, {9, 8, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(passWorkers(c.processors, c.most), c.workers) << c.processors << " " << c.most;
    }
}

}  // namespace
}  // namespace vesk
