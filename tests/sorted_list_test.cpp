// --list's lines in an order: the lines of --list, each message's the same, in the order, and
// what a writer that stops early gets.
#include "output/sorted_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ordered_messages.hpp"
#include "output/line_sinks.hpp"
#include "sample_records.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::ScratchDirectory;

// Gathers everything the sink passes on into one string; the callback returns true each time, so
// it never asks for an early stop.
std::string sortedLines(ListOrder order, const SinkMaker& sink) {
    MessageDirectory directory = openDirectory();
    std::string lines;
    passSortedLines(directory, {}, order, sink, [&lines](std::string_view more) {
        lines += more;
        return true;
    });
    return lines;
}

// The text must be empty or end in a newline, because each step starts one past the newline it
// finds: "a\nb\n" is cut at 0 and 2, and 4 ends the loop.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        lines.push_back(text.substr(at, text.find('\n', at) - at));
    }
    return lines;
}

TEST(SortedList, WritesTheLinesOfTheListInTheOrder) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    for (const SinkMaker& sink : {SinkMaker{rowSink}, SinkMaker{jsonSink}}) {
        const std::vector<std::string> inFileOrder = linesOf(sortedLines({}, sink));
        ASSERT_EQ(inFileOrder.size(), 7u);
        std::vector<std::string> expected;
        // Positions count from 1 in the unsorted output, so 4 picks inFileOrder[3] as the first
        // line expected.
        for (int position : {4, 6, 1, 5, 3, 2, 7}) {
            expected.push_back(inFileOrder[static_cast<std::size_t>(position - 1)]);
        }
        EXPECT_EQ(linesOf(sortedLines({OrderKey::at, false}, sink)), expected);
    }
    // The check above compares the output only with itself rearranged; this one pins the first row
    // to literal text.
    EXPECT_TRUE(linesOf(sortedLines({OrderKey::at, false}, rowSink))
                    .front()
                    .starts_with("4\tP\tN\t10\t50\t"));
}

}  // namespace
}  // namespace vesk
