// The list's pass with and without workers: the lines of one thread alone, in the file's order,
// whatever the number of blocks and wherever the file ends; a write that stops it, records added
// as it ends, and a failing read.
#include "analysis/list_pass.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/block_workers.hpp"
#include "directory/field_text.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"
#include "system/error_codes.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;

// A sink of the test's own: the pass hands on whatever a printer makes of the messages, here each
// message's place, its number and its To text, enough to tell any message from its neighbours.
std::string testLine(std::int64_t position, const MessageRecord& message) {
    return std::to_string(position) + " " + std::to_string(message.number) + " " +
           std::string{extractField(0, fieldView(message.recipient)).text} + "\n";
}

class TestSink final : public MessageSink {
  public:
    void take(std::int64_t position, RecordBytes record) override {
        lines_ += testLine(position, decodeRecord(record));
    }
    std::string_view lines() const override { return lines_; }
    void clear() override { lines_.clear(); }

  private:
    std::string lines_;
};

std::unique_ptr<MessageSink> testSink() {
    return std::make_unique<TestSink>();
}

// The lines of the messages that pass, each written on its own.
std::string expectedLines(const std::vector<MessageRecord>& messages, const MessageFilter& filter) {
    std::string all;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const RecordBuffer bytes = samples::encodeRecord(messages[i]);
        if (anyFilter(filter) && !passesFilter(filter, bytes)) continue;
        all += testLine(static_cast<std::int64_t>(i) + 1, messages[i]);
    }
    return all;
}

std::string listed(const MessageFilter& filter, int workers) {
    const MessageDirectory directory = openDirectory();
    std::string all;
    passListLines(directory, filter, workers, testSink, [&all](std::string_view lines) {
        all += lines;
        return true;
    });
    return all;
}

MessageFilter toFilter(std::string_view pattern) {
    MessageFilter filter;
    EXPECT_EQ(addFilter(filter, FilterField::to, pattern), "");
    return filter;
}

// Sizes around the blocks' ends, a piece of a record behind the last, and far more blocks than
// the workers have turns.
TEST(ListPass, TheLinesOfOneThreadAloneInTheFilesOrder) {
    const int sizes[] = {0,
                         1,
                         blockRecords - 2,
                         blockRecords - 1,
                         blockRecords,
                         3 * blockRecords,
                         13 * blockRecords + 7};
    const MessageFilter filters[] = {MessageFilter{}, toFilter("S*")};
    for (const int size : sizes) {
        ScratchDirectory scratch;
        const std::vector<MessageRecord> messages = samples::realisticMessages(size, 7);
        samples::writeDirectory(directoryFileName, messages);
        {
            std::ofstream piece(directoryFileName, std::ios::binary | std::ios::app);
            piece << "a piece";
        }
        for (const MessageFilter& filter : filters) {
            const std::string expected = expectedLines(messages, filter);
            for (const int workers : {0, 1, 4}) {
                SCOPED_TRACE(::testing::Message() << size << " messages, " << workers
                                                  << " workers, filtered " << anyFilter(filter));
                EXPECT_EQ(listed(filter, workers), expected);
            }
        }
    }
}

// A write that fails stops the pass: nothing more is written and the workers end.
TEST(ListPass, AWriteThatStopsEndsThePass) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, samples::realisticMessages(20 * blockRecords, 3));
    for (const int workers : {0, 2}) {
        const MessageDirectory directory = openDirectory();
        int writes = 0;
        passListLines(directory, MessageFilter{}, workers, testSink, [&](std::string_view) {
            writes += 1;
            return false;
        });
        EXPECT_EQ(writes, 1) << workers;
    }
}

// Records the server adds once the pass has met the file's end in a block are taken, as by any
// pass that reads on until a read brings nothing: the workers' reads beyond that block do not
// stand for the file.
TEST(ListPass, RecordsAddedAtTheEndAreTaken) {
    ScratchDirectory scratch;
    const std::vector<MessageRecord> messages = samples::realisticMessages(2 * blockRecords, 5);
    const std::vector<MessageRecord> first(messages.begin(), messages.begin() + blockRecords + 9);
    const std::vector<MessageRecord> added(messages.begin() + blockRecords + 9, messages.end());
    samples::writeDirectory(directoryFileName, first);
    const MessageDirectory directory = openDirectory();
    std::string all;
    int writes = 0;
    passListLines(directory, MessageFilter{}, 3, testSink, [&](std::string_view lines) {
        all += lines;
        // The second block is the short one: its lines go out before the pass reads on.
        if (++writes == 2) samples::appendRecords(directoryFileName, added);
        return true;
    });
    EXPECT_EQ(all, expectedLines(messages, MessageFilter{}));
}

// A worker's failing read ends the program from the calling thread, as a read of its own would.
TEST(ListPass, AFailingReadEndsTheProgram) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("sub");
    for (const int workers : {0, 3}) {
        MessageDirectory directory;
        directory.file = FileHandle{::open("sub", O_RDONLY | O_CLOEXEC)};
        ASSERT_TRUE(directory.file.isOpen());
        const ProgramEnd end = testing::endOf([&] {
            passListLines(directory, MessageFilter{}, workers, testSink,
                          [](std::string_view) { return true; });
        });
        EXPECT_EQ(end.status, pathFileAccessError) << workers;
    }
}

// One processor: the pass alone. Two or more: a worker for each but the calling thread's, which
// writes lines in its turn, up to a few, and only as many as the directory is large enough to pay
// for: none for a small one. The counts' workers read shares of their own and leave the calling
// thread waiting: one a processor.
TEST(ListPass, WorkersForAMachine) {
    const std::int64_t large = 1'000'000;
    const struct {
        int processors;
        std::int64_t records;
        int listWorkers;
        int countWorkers;
    } cases[] = {{0, large, 0, 0},
                 {1, large, 0, 0},
                 {2, large, 1, 2},
                 {3, large, 2, 3},
                 {4, large, 3, 4},
                 {5, large, 4, 4},
                 {15, large, 4, 4},
                 {256, large, 4, 4},
                 {15, 0, 0, 4},
                 {15, 1, 0, 4},
                 {15, 32 * blockRecords - 1, 0, 4},
                 {15, 32 * blockRecords, 1, 4},
                 {15, 3 * 32 * blockRecords, 3, 4},
                 {2, 3 * 32 * blockRecords, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.processors << " processors, " << c.records);
        EXPECT_EQ(listWorkers(c.processors, c.records), c.listWorkers);
        EXPECT_EQ(countWorkers(c.processors), c.countWorkers);
    }
}

}  // namespace
}  // namespace vesk
