// The counting passes' shares: every record once, the parts taken in the file's order whatever the
// number of workers, and a file cut while the workers read ends the pass where one thread alone
// would have ended it.
#include "analysis/block_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <numeric>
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
