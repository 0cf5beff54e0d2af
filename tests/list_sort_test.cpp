// --list --sort from outside, as a script runs it: every order either way against the positions
// expected of a fixture made to tell them apart, as text and as JSON, with filters, and the words
// that are refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "ordered_messages.hpp"
#include "scratch_directory.hpp"

namespace vesk {
namespace {

using testing::Finished;
using testing::runVesk;
using testing::ScratchDirectory;

// std::stoi skips leading blanks and stops at the first character that is no digit, so the rest of
// a row does not matter; a line that does not start with a number throws and fails the test.
std::vector<int> textPositions(const std::string& out) {
    std::vector<int> positions;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) positions.push_back(std::stoi(line));
    return positions;
}

// Each line has to be a JSON document of its own. A line without "position" throws in get, because
// the missing key reads as null, which is no int.
std::vector<int> jsonPositions(const std::string& out) {
    std::vector<int> positions;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        positions.push_back(nlohmann::json::parse(line)["position"].get<int>());
    }
    return positions;
}

// A successful run must also leave the error output empty. The checks do not stop the function, so
// the positions are still returned and compared after a failed one.
std::vector<int> listed(std::vector<std::string> arguments, bool json) {
    arguments.insert(arguments.begin(), "--list");
    if (json) arguments.push_back("--json");
    const Finished run = runVesk(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return json ? jsonPositions(run.out) : textPositions(run.out);
}

TEST(ListSort, GivesEachOrderEitherWayAsTextAndJson) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords(), 70);
    for (const testing::ExpectedOrder& order : testing::expectedOrders()) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string{order.key} + (json ? " as JSON" : " as text"));
            EXPECT_EQ(listed({"--sort", order.key}, json), order.positions);
            EXPECT_EQ(listed({"--sort", order.key, "--reverse"}, json), order.reversed);
            // The two options are given the other way round, because their order on the command
            // line must make no difference.
            EXPECT_EQ(listed({"--reverse", "--sort", order.key}, json), order.reversed);
        }
    }
    // Without --sort, --reverse turns the order of positions itself.
    EXPECT_EQ(listed({"--reverse"}, false), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
}

TEST(ListSort, TakesTheFiltersAndWritesTheLinesOfTheList) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    // The filter leaves four of the seven records, and they keep their positions in the directory:
    // 1, 3, 4 and 6, not 1 to 4.
    EXPECT_EQ(listed({"--sort", "date", "--reverse", "--to", "ALL"}, false),
              (std::vector<int>{1, 3, 4, 6}));
    EXPECT_EQ(listed({"--type", "B", "--sort", "from"}, true), (std::vector<int>{5, 1, 3, 7}));
    // Sorting by position must give the plain list byte for byte, which ties the sorted output to
    // the unsorted one in its whole text and not just in its numbers.
    const Finished plain = runVesk({"--list"});
    const Finished sorted = runVesk({"--list", "--sort", "position"});
    EXPECT_EQ(sorted.out, plain.out);
}

TEST(ListSort, RefusesWhatIsNoOrderInOneLine) {
    ScratchDirectory scratch;
    samples::writeDirectory(directoryFileName, testing::orderedRecords());
    // The cases cover a key in the wrong case, a missing value, a repeated option and a mode that
    // does not fit. The last one names no mode at all and is refused like the others.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--list", "--sort", "Date"},
         "option '--sort' wants one of position, number, date, from, to, at, size, not 'Date'"},
        {{"--list", "--sort"}, "option '--sort' needs a value"},
        {{"--list", "--sort", "date", "--sort", "size"}, "option '--sort' given twice"},
        {{"--list", "--reverse", "--reverse"}, "option '--reverse' given twice"},
        {{"--stats", "--sort", "date"}, "option '--sort' needs --list, without --follow"},
        {{"--follow", "--reverse"}, "option '--reverse' needs --list, without --follow"},
        {{"--sort", "date"}, "option '--sort' needs --list, without --follow"},
    };
    for (const auto& [arguments, problem] : cases) {
        SCOPED_TRACE(problem);
        const Finished run = runVesk(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "vesk: " + problem + "; see 'vesk --help'\n");
    }
}

}  // namespace
}  // namespace vesk
