// What each record adds to F1's totals, in single precision and exactly, and the pass over the
// whole directory, or the messages of it that pass a filter, without the screen.
#include "analysis/totals.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "count_cases.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::CountCase;
using testing::countCases;
using testing::expectedCounters;
using testing::recordsOf;
using testing::ScratchDirectory;

TEST(CountRecord, EachRecordAddsOnlyToItsOwnCounters) {
    for (const CountCase& c : countCases()) {
        SCOPED_TRACE(c.name);
        AnalysisCounters counters{};
        countRecord(counters, samples::encodeRecord(c.record));
        EXPECT_EQ(counters, expectedCounters({c}));
    }
}

TEST(CountRecord, TotalSizeIsASinglePrecisionSum) {
    // Past 16,777,216 a float cannot hold the next whole number: each 1 is lost on its own.
    std::vector<std::int32_t> sizes{16777216};
    sizes.insert(sizes.end(), 10, 1);
    sizes.push_back(-3);
    AnalysisCounters counters{};
    float expected = 0;
    std::int64_t exact = 0;
    for (std::int32_t size : sizes) {
        countRecord(counters, samples::encodeRecord(samples::message('B', '$', "ALL", "WW", size)));
        expected += static_cast<float>(size);
        exact += size;
    }
    // The fixture must tell a float sum from a rounded exact one.
    ASSERT_NE(expected, static_cast<float>(exact));
    EXPECT_EQ(counters.totalSize, expected);
    EXPECT_EQ(counters.typeB, static_cast<float>(sizes.size()));
}

// The exact totals follow the same rule, counter for counter, and keep every unit of the sum.
ExactTotals asExact(const AnalysisCounters& c) {
    const auto exact = [](float value) { return static_cast<std::int64_t>(value); };
    return {exact(c.typeB),   exact(c.typeP),   exact(c.totalSize), exact(c.statusDollar),
            exact(c.statusF), exact(c.statusX), exact(c.statusY),   exact(c.statusA),
            exact(c.statusK), exact(c.atEu),    exact(c.atWw)};
}

TEST(CountRecord, ExactTotalsCountByTheSameRule) {
    for (const CountCase& c : countCases()) {
        SCOPED_TRACE(c.name);
        ExactTotals totals{};
        countRecord(totals, samples::encodeRecord(c.record));
        EXPECT_EQ(totals, asExact(expectedCounters({c})));
    }
}

TEST(CountRecord, ExactTotalSizeKeepsEveryUnit) {
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    const std::vector<std::int32_t> sizes{
        16777216, 1, 1, 1, largest, largest, -3, std::numeric_limits<std::int32_t>::min()};
    ExactTotals totals{};
    std::int64_t exact = 0;
    for (std::int32_t size : sizes) {
        countRecord(totals, samples::encodeRecord(samples::message('P', 'K', "ALL", "EU", size)));
        exact += size;
    }
    EXPECT_EQ(totals.totalSize, exact);
    EXPECT_EQ(totals.typeP, static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(totals.statusK, static_cast<std::int64_t>(sizes.size()));
    EXPECT_EQ(totals.atEu, static_cast<std::int64_t>(sizes.size()));
}

// Without the screen the pass still takes records 2 up to the first short read: not the header,
// not a trailing piece.
TEST(TotalDirectory, CountsTheWholeRecordsAfterTheHeader) {
    const std::vector<CountCase> cases = countCases();
    for (const int trailing : {0, 1, 193}) {
        SCOPED_TRACE(trailing);
        ScratchDirectory scratch;
        samples::writeDirectory("dirmes.sys", recordsOf(cases), trailing);
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory);
        EXPECT_EQ(result.messages, static_cast<std::int64_t>(cases.size()));
        EXPECT_EQ(result.totals, asExact(expectedCounters(cases)));
    }
}
// With a filter only the messages that pass it are added up and counted, by the same rule; the
// rest of the directory is read past.
TEST(TotalDirectory, AddsUpOnlyTheMessagesThatPassTheFilter) {
    std::vector<CountCase> cases = countCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].record.number = static_cast<std::int32_t>(i + 1);
    }
    ScratchDirectory scratch;
    samples::writeDirectory("dirmes.sys", recordsOf(cases), 97);
    const struct {
        FilterField field;
        const char* value;
        bool (*passes)(std::size_t index, const MessageRecord& record);
    } filters[] = {
        {FilterField::type, "B", [](std::size_t, const MessageRecord& r) { return r.type == 'B'; }},
        {FilterField::status, "KA",
         [](std::size_t, const MessageRecord& r) { return r.status == 'K' || r.status == 'A'; }},
        {FilterField::number, "3-7",
         [](std::size_t i, const MessageRecord&) { return i + 1 >= 3 && i + 1 <= 7; }},
        {FilterField::number, "0", [](std::size_t, const MessageRecord&) { return false; }},
    };
    for (const auto& f : filters) {
        SCOPED_TRACE(f.value);
        MessageFilter filter;
        ASSERT_EQ(addFilter(filter, f.field, f.value), "");
        std::vector<CountCase> passing;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (f.passes(i, cases[i].record)) passing.push_back(cases[i]);
        }
        MessageDirectory directory = openDirectory();
        const DirectoryTotals result = totalDirectory(directory, filter);
        EXPECT_EQ(result.messages, static_cast<std::int64_t>(passing.size()));
        EXPECT_EQ(result.totals, asExact(expectedCounters(passing)));
    }
}

void expectSameTotals(const DirectoryTotals& got, const DirectoryTotals& expected) {
    EXPECT_EQ(got.messages, expected.messages);
    EXPECT_EQ(got.totals, expected.totals);
    EXPECT_EQ(got.types, expected.types);
    EXPECT_EQ(got.statuses, expected.statuses);
}

// What one thread counts, record after record.
DirectoryTotals countedOneByOne(const std::vector<MessageRecord>& messages,
                                const MessageFilter& filter) {
    DirectoryTotals result;
    for (const MessageRecord& message : messages) {
        const RecordBuffer bytes = samples::encodeRecord(message);
        if (anyFilter(filter) && !passesFilter(filter, bytes)) continue;
        result.messages += 1;
        countRecord(result.totals, bytes);
        result.types[static_cast<unsigned char>(message.type)] += 1;
        result.statuses[static_cast<unsigned char>(message.status)] += 1;
    }
    return result;
}

// The counts of --stats, alone and with workers each counting blocks of its own, are those of one
// thread record after record: every counter and every letter's count, with and without a filter,
// wherever the file ends.
TEST(TotalDirectory, WorkersCountWhatOneThreadCounts) {
    MessageFilter bulletins;
    ASSERT_EQ(addFilter(bulletins, FilterField::type, "B"), "");
    const int block = static_cast<int>(blockRecords);
    for (const int size : {0, block - 1, 3 * block, 40 * block + 5}) {
        ScratchDirectory scratch;
        const std::vector<MessageRecord> messages = samples::realisticMessages(size, 11);
        samples::writeDirectory("dirmes.sys", messages, 97);
        MessageDirectory directory = openDirectory();
        for (const MessageFilter& filter : {MessageFilter{}, bulletins}) {
            const DirectoryTotals alone = countedOneByOne(messages, filter);
            for (const int workers : {0, 1, 2, 5}) {
                SCOPED_TRACE(::testing::Message() << size << " messages, " << workers
                                                  << " workers, filtered " << anyFilter(filter));
                expectSameTotals(totalDirectory(directory, filter, workers), alone);
            }
        }
    }
}

}  // namespace
}  // namespace vesk
